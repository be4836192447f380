/// <reference path="./quorvane-native.d.ts" />
// A portal page's use of everything the desktop app offers; `tsc --strict --noEmit` checks it
// against the declarations.

async function useTheApp(): Promise<void> {
  const native = window.__QUORVANE_NATIVE__;
  if (!native || !native.shell) return; // an ordinary browser tab

  const about: string = `bridge ${native.version}, phase ${native.phase}, on ${native.platform}`;
  console.log(about);

  // Permission is always granted inside the app.
  const permission: "granted" = await native.notificationPermission();
  const asked: "granted" = await native.requestNotificationPermission();
  console.log(permission, asked);

  // Notify only while the user looks elsewhere.
  if (!native.windowFocused) {
    const payload: QuorvaneNotifyPayload = {
      kind: "message",
      title: "Новое сообщение",
      body: "Анна: добрый день!",
      href: "/chat/12#last",
      tag: "chat-12",
    };
    try {
      const shown: boolean = await native.notify(payload);
      if (!shown) console.log("too many notifications in the last minute");
    } catch (reason: unknown) {
      // A string such as "Некорректная ссылка уведомления".
      console.log(String(reason));
    }
  }

  const badge: null = await native.setBadge(3);
  console.log(badge);
  await native.clearSession();

  await native.openExternal("https://example.org/").catch((reason: unknown) => {
    // "Некорректная ссылка", "Ссылку этого типа нельзя открыть из приложения", or
    // "Не удалось открыть ссылку: ..."; an Error when the app's channel is missing.
    const text = reason instanceof Error ? reason.message : String(reason);
    console.log(text);
  });

  native.navigate("/inbox?tab=unread");

  // Stays in the window (same origin) or goes to the system (other origins); null when taken.
  const opened: WindowProxy | null = window.open("/docs/help", "_blank");
  console.log(opened === null);

  const bannerId: QuorvaneOfflineBannerId = "quorvane-native-offline-banner";
  const styleId: QuorvaneOfflineStyleId = "quorvane-native-offline";
  const banner = document.getElementById(bannerId);
  console.log(banner?.getAttribute("data-show") === "1" ? "offline" : "online",
              document.getElementById(styleId) !== null);

  const unavailable: QuorvaneIpcUnavailableMessage = "Quorvane shell IPC is unavailable";
  const kind: QuorvaneNotifyKind = "mention";
  console.log(unavailable, kind);
}

void useTheApp();
