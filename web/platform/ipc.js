// Page side of the command layer: window.__QUORVANE_IPC__.invoke(cmd, args). Nothing here claims
// an identity: the native side learns the calling frame's origin from the engine, never from
// this script, so whatever page code does to this frame's globals it can only call as itself.
// The backend chooses, when it hands this script to its engine, one of three ways to the native
// side:
//  - "relay": the call goes as a DOM event to the relay in the engine's private script world
//    (ipc_relay.js), which posts it as a script message with the origin its own world reads and
//    hands the answer back the same way. Where no relay takes the event (none in this frame yet)
//    or the native side cannot tell which web view sent a message, the call is made as a request.
//  - "webview": a message on the engine's own channel (window.chrome.webview.postMessage), whose
//    sender the engine names itself; the answer comes back as a message to this frame.
//  - "request": a POST to the IPC scheme; the engine sets the Origin header itself.
// invoke never throws: every failure, arguments that cannot become JSON included, rejects its
// promise with a text.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__QUORVANE_IPC__")) return;

  // Taken now, before page code runs: a page replacing any of these later neither sees command
  // traffic nor changes how calls are made.
  const nativeFetch = window.fetch;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NativePromise = Promise;
  const rejected = Promise.reject.bind(Promise);
  const CallEvent = CustomEvent;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const addEventListener = EventTarget.prototype.addEventListener;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, "detail").get;
  const ENDPOINT = "@QV_IPC_SCHEME@://localhost/";
  const TRANSPORT = "@QV_IPC_TRANSPORT@";
  const CALL_EVENT = "@QV_IPC_CALL_EVENT@";
  const ANSWER_EVENT = "@QV_IPC_ANSWER_EVENT@";

  function failureText(error) {
    return "IPC request failed" + (error && error.message ? ": " + error.message : "");
  }

  function request(path, body) {
    let response;
    try {
      response = apply(nativeFetch, window, [
        ENDPOINT + path,
        { method: "POST", headers: { "Content-Type": "application/json" }, body: body },
      ]);
    } catch (error) {
      return rejected(failureText(error));
    }
    return response.then(
      (answer) =>
        answer.status === 200
          ? answer.json()
          : answer.text().then((text) => rejected(text)),
      (error) => rejected(failureText(error)),
    );
  }

  // Calls waiting for their answer, by number.
  const waiting = Object.create(null);
  let lastId = 0;

  // An answer of the native side, { id, status, body } or { id, failure } (or, from the relay,
  // { id, request: true }: make the call as a request), settles the call of that number.
  function settle(answer) {
    if (answer === null || typeof answer !== "object") return;
    const call = waiting[answer.id];
    if (!call) return;
    delete waiting[answer.id];
    if (answer.request) {
      call.resolve(request(call.path, call.body));
    } else if (typeof answer.failure === "string") {
      call.reject(failureText({ message: answer.failure }));
    } else if (answer.status === 200) {
      try {
        call.resolve(parse(answer.body));
      } catch (error) {
        call.reject(failureText(error));
      }
    } else {
      call.reject(String(answer.body));
    }
  }

  function relayed(cmd, path, body) {
    return new NativePromise((resolve, reject) => {
      const id = ++lastId;
      waiting[id] = { path, body, resolve, reject };
      let taken = false;
      try {
        const event = new CallEvent(CALL_EVENT, {
          cancelable: true,
          detail: stringify({ id: id, cmd: cmd, args: body }),
        });
        // The relay cancels the events it takes on.
        taken = !apply(dispatchEvent, window, [event]);
      } catch (error) {
        delete waiting[id];
        reject(failureText(error));
        return;
      }
      if (!taken) {
        delete waiting[id];
        resolve(request(path, body));
      }
    });
  }

  function relayAnswered(event) {
    try {
      settle(parse(apply(detailOf, event, [])));
    } catch (_) {
      // Not an answer of the relay's.
    }
  }

  // The engine's channel of this frame, as it was before page code ran. In a frame of an opaque
  // origin (a sandboxed frame) it is taken away from page code: the engine names such a frame by
  // its document's address, which is not its origin, so its messages would pass for that
  // address's. Calls from there are still made, with the origin "null", and refused.
  const ownOrigin = self.origin;
  const channel = TRANSPORT === "webview" && window.chrome ? window.chrome.webview : undefined;
  const postMessage = channel ? channel.postMessage : undefined;
  const listen = channel ? channel.addEventListener : undefined;

  function withdrawChannel() {
    const refused = function postMessage() {
      throw new TypeError("not available in this frame");
    };
    for (let target = channel; target && target !== Object.prototype;
         target = Object.getPrototypeOf(target)) {
      try {
        Object.defineProperty(target, "postMessage", {
          value: refused, writable: false, configurable: false,
        });
      } catch (_) {
        // Already fixed in place: nothing more can be done from here.
      }
    }
  }

  function posted(cmd, body) {
    return new NativePromise((resolve, reject) => {
      if (!postMessage) {
        reject(failureText({ message: "the engine's message channel is missing in this frame" }));
        return;
      }
      const id = ++lastId;
      waiting[id] = { path: "", body, resolve, reject };
      try {
        apply(postMessage, channel, [{ id: id, cmd: cmd, args: body, origin: ownOrigin }]);
      } catch (error) {
        delete waiting[id];
        reject(failureText(error));
      }
    });
  }

  if (TRANSPORT === "relay") {
    apply(addEventListener, window, [ANSWER_EVENT, relayAnswered, true]);
  } else if (TRANSPORT === "webview" && channel) {
    apply(listen, channel, ["message", (event) => settle(event.data)]);
    if (ownOrigin === "null") withdrawChannel();
  }

  function invoke(cmd, args) {
    try {
      const path = encodeURIComponent(cmd);
      const body = stringify(args === undefined ? {} : args);
      if (TRANSPORT === "relay") return relayed(String(cmd), path, body);
      if (TRANSPORT === "webview") return posted(String(cmd), body);
      return request(path, body);
    } catch (error) {
      return rejected(failureText(error));
    }
  }

  Object.defineProperty(window, "__QUORVANE_IPC__", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
