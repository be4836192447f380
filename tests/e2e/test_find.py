"""Ctrl+F: the window's own find bar, used with the keyboard as a person would and read as a
screen reader reads it: it counts and steps through the matches, closes with Escape and gives the
page the keyboard back, and a page that takes Ctrl+F for itself keeps it."""

from harness.testcase import ShellTestCase
from harness.waiting import wait_until

_ENTRY = "Найти на странице"

# The word four times, in either case, each in a paragraph of its own; a field to type into.
_PAGE = """
  const words = ["облако", "Облако", "облако", "ОБЛАКО"];
  words.forEach((word, i) => {
    const p = document.createElement("p");
    p.id = "m" + (i + 1);
    p.textContent = "Над рекой " + word + " плывёт.";
    document.body.append(p);
  });
  const field = document.createElement("input");
  field.id = "field";
  document.body.append(field);
  window.keysHeard = [];
  addEventListener("keydown", (e) => window.keysHeard.push(e.key), true);
  return true;"""

# Where the page's selection is: the paragraph it lies in and its text.
_SELECTION = """
  const s = window.getSelection();
  const node = s.rangeCount ? s.getRangeAt(0).startContainer : null;
  const element = node && (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement);
  return [element ? element.id : "", s.toString()];"""


class FindTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.env.portal.route("/", file="home.html")
        self.app, self.page = self.start_on_portal()
        self.window = self.app.wait_window()
        self.page.run(_PAGE)
        # A click on the page's blank part gives the web view the keyboard, as a user's would.
        self.env.x.click(self.window, 640, 700)

    def nodes(self, name=None):
        return [n for n in self.env.a11y.nodes(self.app.pid) or []
                if name is None or n["name"] == name]

    def bar_showing(self):
        return any(n["showing"] for n in self.nodes(_ENTRY))

    def showing_text(self, wanted):
        return [n for n in self.nodes() if n["showing"] and n["role"] == "label"
                and n["text"] == wanted]

    def wait_bar(self, showing=True):
        wait_until(lambda: self.bar_showing() == showing, 20,
                   "the find bar " + ("shown" if showing else "closed"))

    def wait_count(self, text):
        wait_until(lambda: self.showing_text(text), 20, f"the find bar saying {text!r}")

    def selection(self):
        return self.page.run(_SELECTION)

    def wait_selection(self, paragraph):
        return wait_until(lambda: (s := self.selection())[0] == paragraph and s, 20,
                          f"the page's selection in {paragraph}")

    def entry_text(self):
        showing = [n["text"] for n in self.nodes(_ENTRY) if n["showing"]]
        return showing[0] if showing else None

    def test_ctrl_f_counts_steps_through_and_closes_with_escape(self):
        self.env.x.type_keys("ctrl+f")
        self.wait_bar()
        self.env.x.type_text("облако")
        self.wait_count("Совпадений: 4")
        # What is typed into the bar is no page's business.
        self.assertEqual(self.page.run("return window.keysHeard"), ["Control", "f"])
        # The engine selects the match it is on: the page reads it as its own selection.
        self.assertEqual(self.wait_selection("m1")[1].lower(), "облако")
        # From the bar's entry, round past either end.
        steps = (
            ("Return", "m2"),
            ("shift+Return", "m1"),
            ("shift+Return", "m4"),
            ("F3", "m1"),
            ("ctrl+g", "m2"),
            ("ctrl+shift+g", "m1"),
            ("shift+F3", "m4"),
        )
        for keys, paragraph in steps:
            with self.subTest(keys):
                self.env.x.type_keys(keys)
                self.wait_selection(paragraph)
        # With the keyboard in the page (a click below the last paragraph) the bar stays, and F3
        # there steps on: round to the first match.
        self.env.x.click(self.window, 640, 700)
        wait_until(lambda: not self.selection()[1], 20, "the click taking the page's selection")
        self.env.x.type_keys("F3")
        self.wait_selection("m1")
        self.assertTrue(self.bar_showing())

        # Escape is the entry's: Ctrl+F takes the keyboard back there first.
        self.env.x.type_keys("ctrl+f")
        self.env.x.type_keys("Escape")
        self.wait_bar(showing=False)
        self.assertFalse(self.showing_text("Совпадений: 4"))
        # The page has the keyboard again: what is typed lands in its field.
        self.page.run('document.getElementById("field").focus(); return true;')
        self.env.x.type_text("abc")
        wait_until(lambda: self.page.run('return document.getElementById("field").value') == "abc",
                   20, "the typing in the page's field")
        # F3 in the page now brings the bar back and finds the same word again.
        self.env.x.type_keys("F3")
        self.wait_bar()
        self.wait_count("Совпадений: 4")
        wait_until(lambda: self.selection()[1].lower() == "облако", 20, "a match selected again")

    def test_opening_again_selects_the_text_to_replace_it(self):
        self.env.x.type_keys("ctrl+f")
        self.wait_bar()
        self.env.x.type_text("облако")
        self.wait_count("Совпадений: 4")
        self.env.x.type_keys("Escape")
        self.wait_bar(showing=False)
        self.env.x.type_keys("ctrl+f")
        self.wait_bar()
        self.assertEqual(self.entry_text(), "облако")
        # Counted afresh: closing took the count away with the highlighting.
        self.wait_count("Совпадений: 4")
        # Typing replaces the whole text the bar had.
        self.env.x.type_text("туча")
        wait_until(lambda: self.entry_text() == "туча", 20, "the new text in the entry")
        self.wait_count("Не найдено")

    def test_the_windows_keys_work_from_the_bar_and_a_new_page_is_counted_afresh(self):
        self.env.x.type_keys("ctrl+f")
        self.wait_bar()
        self.env.x.type_text("облако")
        self.wait_count("Совпадений: 4")
        # F5 in the bar's entry reloads, as in the page; the page comes back without the word.
        mark = self.env.page_mark()
        self.env.x.type_keys("F5")
        self.env.wait_page(after=mark)
        self.assertTrue(self.bar_showing())
        self.wait_count("Не найдено")

    def test_a_page_that_takes_ctrl_f_keeps_it_and_no_bar_is_made(self):
        # The page takes the first Ctrl+F and leaves the next to the window.
        self.page.run("""
            let taken = 0;
            addEventListener("keydown", (e) => {
              if (e.ctrlKey && e.key === "f" && taken++ === 0) e.preventDefault();
            });
            return true;""")
        # Nothing of a bar, not even a hidden one, before it is first wanted.
        self.assertEqual(self.nodes(_ENTRY), [])
        self.env.x.type_keys("ctrl+f")
        # A barrier: Ctrl++ is heard of after the key before it.
        self.env.x.type_keys("ctrl+plus")
        wait_until(lambda: abs(self.page.run("return 1280 / window.innerWidth") - 1.1) < 0.01, 20,
                   "the page at 110 %")
        self.assertEqual(self.nodes(_ENTRY), [])
        self.env.x.type_keys("ctrl+f")
        self.wait_bar()
