"""What portal pages need drawn, in the rendering mode the shell chooses for this machine and in
each mode forced (QUORVANE_RENDERING): a CSS transition of a transform runs to its end and its end
is what the window shows, and a video plays with its pictures reaching the page."""

import ctypes
import os
import subprocess
import unittest

from harness.testcase import ShellTestCase
from harness.waiting import wait_until

MODES = (("chosen", {}), ("direct", {"QUORVANE_RENDERING": "direct"}),
         ("composited", {"QUORVANE_RENDERING": "composited"}))

GREEN = (0, 200, 0)

# A green square moves by a transition of its transform; the page reports the transition's end,
# the transform in force then and how many animation frames ran during it.
TRANSITION = """
const box = document.createElement("div");
box.style.cssText = "position:fixed;left:0;top:0;width:200px;height:200px;z-index:9;"
    + "background:rgb(0,200,0);transition:transform 400ms linear";
document.body.append(box);
getComputedStyle(box).transform;
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
let frames = 0, counting = true;
const count = () => { frames++; if (counting) requestAnimationFrame(count); };
requestAnimationFrame(count);
const ended = new Promise((resolve, reject) => {
  box.addEventListener("transitionend", (e) => resolve(e.propertyName), { once: true });
  setTimeout(() => reject(new Error("no transitionend")), 10000);
});
box.style.transform = "translate(300px, 100px)";
const property = await ended;
counting = false;
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
return { property, transform: getComputedStyle(box).transform, frames };
"""

# The clip plays in a <video>; its current picture is read back through a canvas.
VIDEO = """
const video = document.createElement("video");
video.muted = true;
video.src = "/clip.webm";
document.body.append(video);
await video.play();
await new Promise((resolve, reject) => {
  const seen = () => video.currentTime > 0.2 ? resolve() : setTimeout(seen, 50);
  seen();
  setTimeout(() => reject(new Error("the video did not advance: " + video.currentTime)), 20000);
});
const shot = document.createElement("canvas");
shot.width = 160; shot.height = 120;
const draw = shot.getContext("2d");
draw.drawImage(video, 0, 0, 160, 120);
const [r, g, b] = draw.getImageData(80, 60, 1, 1).data;
return { width: video.videoWidth, height: video.videoHeight, pixel: [r, g, b] };
"""

CLIP_COLOUR = (200, 40, 40)


def make_clip(path):
    """Three seconds of 160x120 VP8 in WebM, one colour throughout, made by the GStreamer the
    engine itself plays video with."""
    gst = ctypes.CDLL("libgstreamer-1.0.so.0")
    gst.gst_parse_launch.restype = ctypes.c_void_p
    gst.gst_parse_launch.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    gst.gst_element_set_state.argtypes = [ctypes.c_void_p, ctypes.c_int]
    gst.gst_element_get_bus.restype = ctypes.c_void_p
    gst.gst_element_get_bus.argtypes = [ctypes.c_void_p]
    gst.gst_bus_timed_pop_filtered.restype = ctypes.c_void_p
    gst.gst_bus_timed_pop_filtered.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.c_int]
    gst.gst_init(None, None)
    argb = 0xFF000000 | CLIP_COLOUR[0] << 16 | CLIP_COLOUR[1] << 8 | CLIP_COLOUR[2]
    pipeline = gst.gst_parse_launch(
        f"videotestsrc num-buffers=90 pattern=solid-color foreground-color={argb}"
        f" ! video/x-raw,width=160,height=120,framerate=30/1 ! vp8enc deadline=1"
        f" ! webmmux ! filesink location={path}".encode(), None)
    if not pipeline:
        raise AssertionError("GStreamer could not build the clip's pipeline")
    playing, null, eos, error = 4, 1, 1 << 0, 1 << 1
    gst.gst_element_set_state(pipeline, playing)
    message = gst.gst_bus_timed_pop_filtered(gst.gst_element_get_bus(pipeline), 60 * 10**9, eos | error)
    gst.gst_element_set_state(pipeline, null)
    if not message or not os.path.getsize(path):
        raise AssertionError("GStreamer did not make the clip")


def pixel(display, window, x, y):
    """The colour the X server holds at (x, y) of the window."""
    out = subprocess.run(["import", "-display", display, "-window", str(window), "-crop",
                          f"1x1+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
                         check=True, capture_output=True, text=True).stdout
    # "0,0: (0,200,0)  #00C800  srgb(0,200,0)"
    values = out.splitlines()[-1].split("(", 1)[1].split(")", 1)[0]
    return tuple(round(float(v)) for v in values.split(",")[:3])


def near(colour, expected, slack=12):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


class RenderingTest(ShellTestCase):
    def test_transitions_and_video_in_either_mode(self):
        clip = os.path.join(self.env.root, "clip.webm")
        make_clip(clip)
        with open(clip, "rb") as f:
            self.env.portal.route("/clip.webm", body=f.read(), content_type="video/webm")
        for mode, extra_env in MODES:
            with self.subTest(mode):
                app, page = self.start_on_portal(extra_env=extra_env)
                window = app.wait_window()
                moved = page.run(TRANSITION, timeout=30)
                self.assertEqual(moved["property"], "transform")
                self.assertEqual(moved["transform"], "matrix(1, 0, 0, 1, 300, 100)")
                self.assertGreater(moved["frames"], 1)
                self.assertTrue(near(pixel(self.env.x.display, window, 400, 200), GREEN),
                                "the square where its transition ended")
                self.assertFalse(near(pixel(self.env.x.display, window, 100, 50), GREEN),
                                 "no square where it started")

                played = page.run(VIDEO, timeout=60)
                self.assertEqual((played["width"], played["height"]), (160, 120))
                self.assertTrue(near(tuple(played["pixel"]), CLIP_COLOUR, slack=30), played)
                app.close_window()
                wait_until(lambda: not app.running(), 30, "the shell to end")

    def test_programs_started_for_links_draw_as_they_would_have(self):
        # The shell may switch the engine's compositing and GPU hand-over off for itself; a
        # browser it starts for a link must not inherit that, while a switch the user set is
        # theirs to pass on.
        cases = (("chosen", {}, "unset,unset,unset"),
                 ("forced direct", {"QUORVANE_RENDERING": "direct"}, "unset,unset,unset"),
                 ("set by the user", {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}, "1,unset,unset"),
                 ("device set by the user", {"WEBKIT_WEB_RENDER_DEVICE_FILE": "/dev/dri/renderD129"},
                  "unset,unset,/dev/dri/renderD129"))
        for name, extra_env, inherited in cases:
            with self.subTest(name):
                before = len(self.env.session.opened_urls_switch())
                app, page = self.start_on_portal(extra_env=extra_env)
                url = "https://other.test/" + name.replace(" ", "-")
                self.assertTrue(page.invoke("native_open_external", {"url": url}).ok)
                wait_until(lambda: url in self.env.opened_urls(), 30, "the link to be opened")
                self.assertEqual(self.env.session.opened_urls_switch()[before:], [inherited])
                app.close_window()
                wait_until(lambda: not app.running(), 30, "the shell to end")


if __name__ == "__main__":
    unittest.main()
