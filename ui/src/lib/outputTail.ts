// The last N characters of a stream of chunks, kept so that an append costs the length of the
// chunk, not the length of the tail: output events arrive by the tens of thousands per busy minute,
// and re-cutting a 100,000-character string for each would make every byte pay for the whole tail.
//
// A tail is an immutable view [first, end) over an array of chunks that successive views share and
// only ever extend at the end; the text is joined once, when someone reads it.

// Dropped chunks at the front are copied away once they hold as many characters as the tail may
// keep, so the memory behind a tail stays within a few times its limit whatever the chunk sizes;
// and once they outnumber the live ones, so many tiny chunks do not pile up either. Each copy
// costs at most what was appended since the last one (amortised O(1) per character).
const MIN_CHUNKS_BEFORE_COMPACTION = 1024;

export class OutputTail {
  static readonly empty = new OutputTail([], 0, 0, 0, 0, 0);

  private joined: string | null = null;

  private constructor(
    private readonly chunks: string[],
    private readonly first: number,
    private readonly end: number,
    /** Characters of `chunks[first]` that lie before the tail. */
    private readonly skip: number,
    readonly length: number,
    /** Characters of `chunks[0..first)`, dropped but still referenced. */
    private readonly dropped: number,
  ) {
    if (length === 0) this.joined = "";
  }

  /** Characters this tail keeps alive, dropped ones included: what it costs in memory. */
  get retained(): number {
    return this.dropped + this.skip + this.length;
  }

  /** This tail followed by `chunk`, cut to its last `limit` characters. */
  append(chunk: string, limit: number): OutputTail {
    if (chunk.length === 0) return this;
    if (chunk.length >= limit) return new OutputTail([chunk.slice(chunk.length - limit)], 0, 1, 0, limit, 0);

    let chunks = this.chunks;
    let first = this.first;
    let end = this.end;
    let dropped = this.dropped;
    if (end !== chunks.length) {
      // An older view is being extended: give it an array of its own.
      chunks = chunks.slice(first, end);
      end -= first;
      first = 0;
      dropped = 0;
    }
    chunks.push(chunk);
    end++;

    let skip = this.skip;
    let length = this.length + chunk.length;
    while (length - (chunks[first].length - skip) >= limit) {
      length -= chunks[first].length - skip;
      dropped += chunks[first].length;
      first++;
      skip = 0;
    }
    if (length > limit) {
      skip += length - limit;
      length = limit;
    }

    if (dropped >= limit || (first >= MIN_CHUNKS_BEFORE_COMPACTION && first > end - first)) {
      chunks = chunks.slice(first, end);
      end -= first;
      first = 0;
      dropped = 0;
    }
    return new OutputTail(chunks, first, end, skip, length, dropped);
  }

  /**
   * The same tail in one string of its own. A slice shares the buffer of the string it was cut
   * from in the script engines, so a tail that is read or cut from a large batch would keep the
   * whole batch alive for as long as the tail lives.
   */
  detached(): OutputTail {
    const text = ownCopy(this.text());
    return new OutputTail([text], 0, 1, 0, text.length, 0);
  }

  text(): string {
    if (this.joined === null) {
      const joined = this.end - this.first === 1 ? this.chunks[this.first] : this.chunks.slice(this.first, this.end).join("");
      this.joined = this.skip === 0 ? joined : joined.slice(this.skip);
    }
    return this.joined;
  }
}

// Joining two parts writes their characters into a new buffer of exactly their length; a slice, a
// one-part join or a whole-range slice would answer a view of the same buffer.
function ownCopy(text: string): string {
  if (text.length < 2) return text;
  const half = text.length >> 1;
  return [text.slice(0, half), text.slice(half)].join("");
}
