// Runs in the engine's private script world of every frame, where page code cannot reach: takes
// the calls of this frame's entry point (ipc.js) and posts each to the native side with the
// frame's origin as this world reads it. Page code shares the DOM with this world but not its
// globals, so whatever it redefines in its own world (origin, events, JSON) changes nothing
// here; a sandboxed frame's origin reads "null" and is admitted to nothing.
(function () {
  "use strict";
  const handler = window.webkit.messageHandlers["@QV_IPC_HANDLER@"];
  const ANSWER_EVENT = "@QV_IPC_ANSWER_EVENT@";

  function answer(id, what) {
    what.id = id;
    window.dispatchEvent(new CustomEvent(ANSWER_EVENT, { detail: JSON.stringify(what) }));
  }

  window.addEventListener(
    "@QV_IPC_CALL_EVENT@",
    (event) => {
      let call;
      try {
        call = typeof event.detail === "string" ? JSON.parse(event.detail) : null;
      } catch (_) {
        return;
      }
      if (call === null || typeof call !== "object" || typeof call.cmd !== "string") return;
      event.preventDefault();
      const id = call.id;
      handler
        .postMessage({
          cmd: call.cmd,
          args: typeof call.args === "string" ? call.args : "",
          origin: self.origin,
        })
        .then(
          // null: the native side cannot tell which web view this frame is in; the entry point
          // then makes the call as a request, which names its web view.
          (reply) =>
            answer(id, reply === null ? { request: true } : { status: reply.status, body: reply.body }),
          (error) => answer(id, { failure: String((error && error.message) || error) }),
        );
    },
    true,
  );
})();
