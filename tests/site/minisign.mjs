// Minisign key pairs and signatures made at test time (Ed25519 over the BLAKE2b-512 hash of the
// file, as minisign signs by default), for the update check's tests.
import { createHash, generateKeyPairSync, sign } from "node:crypto";

const KEY_ID = Buffer.from("0102030405060708", "hex");

export function makeMinisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  // The raw 32 key bytes are the last 32 of the DER form.
  const raw = publicKey.export({ format: "der", type: "spki" }).subarray(-32);
  const publicFile = `untrusted comment: minisign public key ${KEY_ID.toString("hex").toUpperCase()}\n${Buffer.concat([Buffer.from("Ed"), KEY_ID, raw]).toString("base64")}\n`;
  return {
    /** The build setting's form: base64 of the whole public-key file. */
    publicKeyBase64: Buffer.from(publicFile).toString("base64"),
    /** The .minisig file's text for `bytes`. */
    sign(bytes, comment = "timestamp:0\tfile:package") {
      const hash = createHash("blake2b512").update(bytes).digest();
      const signature = sign(null, hash, privateKey);
      const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
      return [
        "untrusted comment: signature from minisign secret key",
        Buffer.concat([Buffer.from("ED"), KEY_ID, signature]).toString("base64"),
        `trusted comment: ${comment}`,
        global.toString("base64"),
        "",
      ].join("\n");
    },
  };
}
