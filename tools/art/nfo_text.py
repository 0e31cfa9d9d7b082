"""The words of the info screen. Paragraphs are wrapped by the drawing code,
each with its note in the left margin (or none); an empty string is a
blank line.

The board, number and address in HOW_TO_APPLY must stay the same as the
exit lines in src/shell/program_flow.h (kExitUploadText, kExitEmailText).
"""

UPLOAD_BOARD = "Cold Static BBS"
UPLOAD_NUMBER = "+1-555-0173"
EMAIL = "apply@quilbex.example"

HISTORY_HEADING = "the story so far"

# The names in the story, set in white.
NAMES = ("quilbex", "ozk", "mrk", "zeph", "hollow tide", "cold static bbs", "HANDLE.QBX")

HISTORY = [
    ("1993",
     "quilbex started on a spring night when ozk and mrk "
     "should have been revising for exams. instead they sat in "
     "mrk's attic with one 386, a borrowed copy of a text-mode editor "
     "and too much cold coffee, and drew logos for boards that never "
     "asked for them. by sunrise they had eleven logos, no revision done "
     "and a name from a typo in a sysop's welcome screen. the name "
     "stuck. the exams did not."),
    ("",
     "the first pack came out that summer: nine files, four of them "
     "logos for our own home board, one of them finished. nobody "
     "noticed. the second pack had twenty files and a proper info file, "
     "and two sysops wrote to ask who we were. that was all we needed."),
    ("1994",
     "the next winter zeph and the twins from hollow tide joined, bringing "
     "their board, a stack of half-drawn ascii and a strong opinion about "
     "the colour brown. cold static bbs became our headquarters. we went monthly, missed "
     "two months, went monthly again and pretended nothing had happened."),
    ("now",
     "these days we are artists, coders and sysops spread over four time "
     "zones. we draw ansi and ascii, logos and full screens, bbs menus "
     "and the odd loader, and release a pack when there is good work to "
     "fill one: twelve great files rather than forty tired ones."),
    ("you",
     "what we look for is simple: people who love text mode, who finish "
     "what they start and who can take a critique over a late-night chat "
     "without sulking for a week. you do not need a famous handle. some "
     "of our best members sent us one small logo and a lot of "
     "enthusiasm."),
    ("bbs",
     "sysops are welcome too: a board is where a group lives, where packs "
     "go out and members meet. run one? there is a form for you too."),
    ("",
     "if you have read this far, you are one of us. see you on the board."),
]

APPLY_HEADING = "how to apply"

HOW_TO_APPLY = [
    "run this program, choose the artist or the board form in the menu "
    "and fill in every page. confirm the last page and your answers are "
    "saved as HANDLE.QBX, named after your handle. then send it:",
    "  upload : " + UPLOAD_BOARD + " " + UPLOAD_NUMBER,
    "  e-mail : " + EMAIL,
]

CLOSING_LEFT = "keep the cursor blinking"
CLOSING_RIGHT = "eof"
