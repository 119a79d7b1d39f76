// The page's end of the script bridge: window.__TESSALY_SHELL__.invoke(command, args,
// options) → Promise. This world cannot reach the native side: each call goes as a DOM
// event to the shell's isolated world, which adds the frame's origin and forwards it; the
// answer comes back as another event with the call's id.
(() => {
  if (Object.prototype.hasOwnProperty.call(window, "__TESSALY_SHELL__")) return;
  const CALL = "__tessaly_shell_call";
  const ANSWER = "__tessaly_shell_answer";
  const pending = new Map();
  let nextId = 1;

  document.addEventListener(ANSWER, (event) => {
    if (typeof event.detail !== "string") return;
    let answer;
    try {
      answer = JSON.parse(event.detail);
    } catch {
      return;
    }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (!answer.ok) {
      call.reject(answer.payload);
      return;
    }
    let value;
    try {
      value = JSON.parse(answer.payload);
    } catch (error) {
      call.reject(String(error));
      return;
    }
    call.resolve(value);
  });

  // Bytes go as raw bytes; everything else as the JSON text of the argument value.
  function encode(args) {
    if (args instanceof ArrayBuffer) return { kind: "raw", body: Array.from(new Uint8Array(args)) };
    if (ArrayBuffer.isView(args)) {
      const bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return { kind: "raw", body: Array.from(bytes) };
    }
    const text = JSON.stringify(args === undefined ? {} : args);
    return { kind: "json", body: text === undefined ? "{}" : text };
  }

  // `options` carry nothing that this shell reads; they are accepted for the page's sake.
  function invoke(command, args, options) {
    void options;
    return new Promise((resolve, reject) => {
      const { kind, body } = encode(args);
      const id = nextId++;
      pending.set(id, { resolve, reject });
      document.dispatchEvent(
        new CustomEvent(CALL, { detail: JSON.stringify({ id, command: String(command), kind, body }) }),
      );
    });
  }

  Object.defineProperty(window, "__TESSALY_SHELL__", {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
