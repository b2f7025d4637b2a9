// Red error notifications shown in the corner of a window. A small store of its own until the
// windows get a shared notification system; `notifyError` is the one call the rest of the code uses.
import { useSyncExternalStore } from "react";

type Notice = { id: number; message: string };

let notices: Notice[] = [];
let nextId = 1;
const subscribers = new Set<() => void>();

function publish(next: Notice[]): void {
  notices = next;
  for (const notify of subscribers) notify();
}

export function notifyError(message: string): void {
  publish([...notices, { id: nextId++, message }]);
}

function dismiss(id: number): void {
  publish(notices.filter((notice) => notice.id !== id));
}

function subscribe(callback: () => void): () => void {
  subscribers.add(callback);
  return () => subscribers.delete(callback);
}

export function ErrorNotifications() {
  const current = useSyncExternalStore(subscribe, () => notices);
  if (current.length === 0) return null;
  return (
    <div style={{ position: "fixed", right: 16, bottom: 16, display: "grid", gap: 8, zIndex: 1000 }}>
      {current.map((notice) => (
        <div
          key={notice.id}
          role="alert"
          data-testid="error-notification"
          style={{ background: "#c92a2a", color: "#fff", padding: "8px 12px", borderRadius: 6, maxWidth: 420 }}
        >
          <span>{notice.message}</span>
          <button
            type="button"
            aria-label="Dismiss"
            onClick={() => dismiss(notice.id)}
            style={{ marginLeft: 12, background: "transparent", color: "inherit", border: 0, cursor: "pointer" }}
          >
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
