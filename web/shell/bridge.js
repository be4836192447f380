// Portal bridge, run at the start of every top-level document: window.__QUORVANE_NATIVE__ for the
// portal, new-window links and window.open kept inside the shell's rules, the focus flag and the
// offline banner. Nothing here may throw into page code.
(function () {
  "use strict";
  try {
    const existing = window.__QUORVANE_NATIVE__;
    if (existing && existing.phase >= 5) return;
  } catch (_) {
    // An unreadable previous object is replaced like a missing one.
  }

  const STYLE_ID = "quorvane-native-offline";
  const BANNER_ID = "quorvane-native-offline-banner";
  const BANNER_TEXT =
    "Нет соединения с интернетом. Проверьте сеть — портал подключится автоматически.";
  const BANNER_STYLE =
    "#" + BANNER_ID +
    "{position:fixed;inset:auto 16px 16px 16px;z-index:2147483646;padding:14px 16px;" +
    "border-radius:12px;background:#081220;color:#fff;font:600 14px/1.4 system-ui,sans-serif;" +
    "box-shadow:0 8px 24px rgba(8,18,32,.28);display:none}" +
    "#" + BANNER_ID + "[data-show='1']{display:block}";
  // Frames are kept this long because the download they start must not be cut off.
  const DOWNLOAD_FRAME_LIFETIME_MS = 120000;
  const EXTERNAL_SCHEMES = @QV_SYSTEM_HANDLER_SCHEMES_JS@;

  function ignore() {}

  function invoke(cmd, args) {
    try {
      const ipc = window.__QUORVANE_IPC__;
      if (!ipc || typeof ipc.invoke !== "function") {
        return Promise.reject(new Error("Quorvane shell IPC is unavailable"));
      }
      return Promise.resolve(ipc.invoke(cmd, args === undefined ? {} : args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // Argument conversions run page values (valueOf, toString) that may throw: that becomes the
  // returned promise's rejection instead of an exception in the caller.
  function call(cmd, makeArgs) {
    let args;
    try {
      args = makeArgs();
    } catch (error) {
      return Promise.reject(error);
    }
    return invoke(cmd, args);
  }

  function badgeCount(count) {
    const n = Number(count);
    if (!n) return 0; // NaN and 0
    return Math.min(99999, Math.max(0, n));
  }

  function navigate(href) {
    if (typeof href !== "string" || href.charAt(0) !== "/" || href.charAt(1) === "/") return;
    try {
      const next = window.next;
      if (next && next.router && typeof next.router.push === "function") {
        next.router.push(href);
        return;
      }
    } catch (_) {
      // The portal's router failed: a full navigation still gets there.
    }
    try {
      window.location.assign(href);
    } catch (_) {
      // Nothing left to try.
    }
  }

  // Same-origin downloads run in a hidden frame so that they carry the portal session's cookies,
  // which the system browser would not have.
  function openSameOriginDownload(href) {
    try {
      const frame = document.createElement("iframe");
      frame.style.display = "none";
      frame.setAttribute("aria-hidden", "true");
      frame.src = href;
      (document.body || document.documentElement).appendChild(frame);
      setTimeout(function () {
        try {
          frame.remove();
        } catch (_) {
          // Already gone with its document.
        }
      }, DOWNLOAD_FRAME_LIFETIME_MS);
    } catch (_) {
      try {
        window.location.assign(href);
      } catch (_) {
        // Nothing left to try.
      }
    }
  }

  // The web view would turn a new-window request without an opener into a blank page that the
  // shell's new-window policy then refuses with no URL left to act on, so the URL is taken here.
  function handleOpenUrl(rawHref) {
    try {
      if (typeof rawHref !== "string" || rawHref.trim() === "") return false;
      const url = new URL(rawHref, window.location.href);
      const scheme = url.protocol.replace(/:$/, "");
      // An opaque origin serialises as "null" and is same-origin with nothing.
      if (url.origin !== "null" && url.origin === window.location.origin) {
        if (url.pathname.indexOf("/api/") === 0) openSameOriginDownload(url.href);
        else navigate(url.pathname + url.search + url.hash);
        return true;
      }
      if (EXTERNAL_SCHEMES.indexOf(scheme) !== -1) {
        invoke("native_open_external", { url: url.href }).catch(ignore);
        return true;
      }
    } catch (_) {
      // An unparsable URL is left to the page.
    }
    return false;
  }

  const nativeState = {
    shell: true,
    version: "2",
    phase: 5,
    platform: /Android/i.test(
      (typeof navigator !== "undefined" && navigator.userAgent) || "",
    )
      ? "android"
      : "desktop",
    windowFocused: typeof document === "undefined" ? true : !document.hidden,
    navigate: function (href) {
      navigate(href);
    },
    openExternal: function (url) {
      return call("native_open_external", () => ({ url: String(url || "") }));
    },
    setBadge: function (count) {
      return call("native_set_badge", () => ({ count: badgeCount(count) }));
    },
    clearSession: function () {
      return invoke("native_clear_session");
    },
    notify: function (payload) {
      return invoke("native_notify", { payload: payload });
    },
    notificationPermission: function () {
      return invoke("native_notification_permission");
    },
    requestNotificationPermission: function () {
      return invoke("native_request_notification_permission");
    },
  };

  function ensureStyle() {
    if (document.getElementById(STYLE_ID)) return;
    const style = document.createElement("style");
    style.id = STYLE_ID;
    style.textContent = BANNER_STYLE;
    (document.head || document.documentElement).appendChild(style);
  }

  function ensureBanner() {
    ensureStyle();
    const found = document.getElementById(BANNER_ID);
    if (found) return found;
    const banner = document.createElement("div");
    banner.id = BANNER_ID;
    banner.setAttribute("role", "status");
    banner.textContent = BANNER_TEXT;
    (document.body || document.documentElement).appendChild(banner);
    return banner;
  }

  function syncOffline() {
    try {
      ensureBanner().setAttribute("data-show", navigator.onLine ? "0" : "1");
    } catch (_) {
      // Tried again on the next online or offline event.
    }
  }

  function onClick(event) {
    try {
      if (event.defaultPrevented || event.button !== 0) return;
      if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
      const target = event.target;
      if (!target || typeof target.closest !== "function") return;
      const anchor = target.closest("a[href]");
      if (!anchor) return;
      const linkTarget = (anchor.getAttribute("target") || "").toLowerCase();
      if (linkTarget !== "_blank" && linkTarget !== "_new") return;
      const href = anchor.href || anchor.getAttribute("href") || "";
      if (!href || href.charAt(0) === "#") return;
      if (handleOpenUrl(href)) {
        event.preventDefault();
        event.stopPropagation();
      }
    } catch (_) {
      // The click keeps its default handling.
    }
  }

  function onVisibilityChange() {
    if (document.hidden) {
      nativeState.windowFocused = false;
    } else if (typeof document.hasFocus !== "function") {
      nativeState.windowFocused = true;
    } else if (document.hasFocus()) {
      nativeState.windowFocused = true;
    }
  }

  try {
    window.__QUORVANE_NATIVE__ = nativeState;

    const originalOpen = window.open;
    window.open = function open(url, target, features) {
      if (typeof url === "string" && handleOpenUrl(url)) return null;
      if (typeof originalOpen === "function") return originalOpen.call(window, url, target, features);
      return null;
    };

    document.addEventListener("click", onClick, true);
    window.addEventListener("focus", function () {
      nativeState.windowFocused = true;
    });
    window.addEventListener("blur", function () {
      nativeState.windowFocused = false;
    });
    document.addEventListener("visibilitychange", function () {
      try {
        onVisibilityChange();
      } catch (_) {
        // The flag keeps its last value.
      }
    });

    window.addEventListener("online", syncOffline);
    window.addEventListener("offline", syncOffline);
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", syncOffline);
    else syncOffline();
  } catch (_) {
    // A page that is not a normal document gets whatever could be installed.
  }
})();
