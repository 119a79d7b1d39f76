// The shell's isolated world: the only script that can post to the native message
// handler. It forwards the page world's calls with this frame's own origin and address,
// which the page cannot forge from here, and sends each answer back by id.
(() => {
  const CALL = "__tessaly_shell_call";
  const ANSWER = "__tessaly_shell_answer";
  // The name under which the backend registers its handler for this world (bridge_handler).
  const handler = window.webkit.messageHandlers.shellBridge;

  function answer(id, ok, payload) {
    document.dispatchEvent(new CustomEvent(ANSWER, { detail: JSON.stringify({ id, ok, payload }) }));
  }

  document.addEventListener(CALL, (event) => {
    if (typeof event.detail !== "string") return;
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch {
      return;
    }
    const message = JSON.stringify({
      command: call.command,
      kind: call.kind,
      body: call.body,
      origin: location.origin,
      url: location.href,
    });
    handler.postMessage(message).then(
      (reply) => {
        if (typeof reply === "string" && reply.length > 0) answer(call.id, reply[0] === "v", reply.slice(1));
        else answer(call.id, false, "the shell gave no answer");
      },
      (error) => answer(call.id, false, String((error && error.message) || error)),
    );
  });
})();
