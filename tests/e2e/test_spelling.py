"""Spelling in the portal's text fields, Russian and English, as a person sees it: a word typed
wrong is underlined on the screen and its menu offers the right one; a word typed right is left
alone. Without the dictionaries the program says which languages go unchecked, and goes on."""

import subprocess

from harness.testcase import ShellTestCase
from harness.waiting import WaitTimeout, wait_until

LEFT, TOP, WIDTH, LINE = 100, 100, 600, 40
# (the word typed, whether it is spelt right)
WORDS = (
    ("превед", False),
    ("молоко", True),
    ("recieve", False),
    ("receive", True),
    ("спасибо", True),
    ("спосибо", False),
)
# (a word spelt wrong, a suggestion its menu must offer)
SUGGESTIONS = (
    ("спосибо", "спасибо"),
    ("recieve", "receive"),
)


def red_pixels(display, window, x, y, width, height):
    """How many pixels of that part of the window are red: the engine's spelling underline
    (text, caret and background are greys)."""
    out = subprocess.run(["import", "-display", display, "-window", str(window), "-crop",
                          f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
                         check=True, capture_output=True, text=True).stdout
    count = 0
    for line in out.splitlines()[1:]:
        # "12,3: (255,0,0)  #FF0000  red"
        r, g, b = (round(float(v)) for v in line.split("(", 1)[1].split(")", 1)[0].split(",")[:3])
        if r > 150 and r - g > 60 and r - b > 60:
            count += 1
    return count


class SpellingTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.env.portal.route("/", file="home.html")
        self.app, self.page = self.start_on_portal()
        self.window = self.app.wait_window()
        # One word a line, each line at a known height, so that what lies under each word is known.
        self.page.run(f"""
            const field = document.createElement("textarea");
            field.style.cssText = `position: fixed; left: {LEFT}px; top: {TOP}px; width: {WIDTH}px;
                                   height: {LINE * (len(WORDS) + 2)}px; margin: 0; padding: 0;
                                   border: 0; outline: none; resize: none; background: white;
                                   color: black; font: 20px/{LINE}px sans-serif;`;
            document.body.append(field);
            return true;
        """)
        self.wait_dictionaries()

    def wait_dictionaries(self):
        """The dictionaries are loaded once the page is shown, on the program's main thread: once
        the spell checker's module is in the program and a command has been answered since, which
        that thread does only after the loading has ended, a word typed is checked."""
        def module_loaded():
            with open(f"/proc/{self.app.pid}/maps") as f:
                return "enchant_hunspell" in f.read()
        wait_until(module_loaded, 30, "the spell checker to be loaded")
        self.page.invoke("native_notification_permission", {})

    def line_band(self, index):
        """The lower part of the word's line, where an underline is drawn."""
        return LEFT, TOP + index * LINE + LINE // 2, WIDTH, LINE // 2

    def red_under(self, index):
        return red_pixels(self.env.x.display, self.window, *self.line_band(index))

    def field_value(self):
        return self.page.run('return document.querySelector("textarea").value')

    def test_words_spelt_wrong_are_underlined_and_their_menu_corrects_them(self):
        self.env.x.click(self.window, LEFT + WIDTH // 2, TOP + LINE * len(WORDS) + LINE // 2)
        for word, _ in WORDS:
            self.env.x.type_text(word)
            self.env.x.type_keys("Return")
        typed = "".join(word + "\n" for word, _ in WORDS)
        wait_until(lambda: self.field_value() == typed, 20, "the words in the field")

        wrong = [i for i, (_, right) in enumerate(WORDS) if not right]
        # The field is checked word by word as each is ended: once every word spelt wrong (the
        # last one among them) is marked, the words before have been judged too.
        wait_until(lambda: all(self.red_under(i) for i in wrong), 30,
                   "the words spelt wrong to be underlined")
        for i, (word, right) in enumerate(WORDS):
            with self.subTest(word=word):
                if right:
                    self.assertEqual(self.red_under(i), 0, f"{word!r} is spelt right")
                else:
                    self.assertGreater(self.red_under(i), 0, f"{word!r} is spelt wrong")

        words = [word for word, _ in WORDS]
        for word, suggestion in SUGGESTIONS:
            with self.subTest(menu_of=word):
                line = words.index(word)
                self.env.x.click(self.window, LEFT + 20, TOP + line * LINE + LINE // 2, button=3)
                shown = []

                def offered():
                    shown[:] = self.menu_items()
                    return suggestion in shown
                try:
                    wait_until(offered, 20, f"the menu of {word!r} to offer {suggestion!r}")
                except WaitTimeout:
                    self.env.x.type_keys("Escape")
                    self.fail(f"the menu of {word!r} offers {shown}, not {suggestion!r}")
                self.app.press(suggestion)
                wait_until(lambda: self.field_value().split("\n")[line] == suggestion, 20,
                           f"{word!r} to be corrected to {suggestion!r}; the field has {self.field_value()!r}")

    def menu_items(self):
        nodes = self.env.a11y.nodes(self.app.pid) or []
        return [n["name"] for n in nodes
                if n["role"] in ("menu item", "check menu item") and n["showing"] and n["name"]]


class MissingDictionariesTest(ShellTestCase):
    def test_the_program_names_the_languages_it_has_no_dictionary_for(self):
        self.env.portal.route("/", file="home.html")
        self.env.hide_folder("/usr/share/hunspell")
        app, page = self.start_on_portal()
        said = "text fields are not spell checked in ru_RU en_US: no dictionary"
        wait_until(lambda: said in app.stderr(), 30, "the program to name the unchecked languages")
        self.assertTrue(page.invoke("native_notification_permission", {}).ok)
