#!/usr/bin/python3
"""Walks the accessibility tree (AT-SPI) of the real program, as a screen reader sees it, and
drives it through that tree: Exit saves the settings; SIGTERM during a run ends it cleanly.

Started without --inner, it prepares a scratch copy of the program (its own folder, so that
"Settings.ini" is written there; a private HOME and XDG folders) and runs itself again with
--inner under xvfb-run and a private D-Bus session, where the AT-SPI bus is started on demand.
Exit code 77 means skipped, with the reason on standard output.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
APP_TIMEOUT = 15.0  # seconds for the program to appear on the AT-SPI bus
STEP_TIMEOUT = 5.0  # seconds for a window or menu to appear after a command
RUN_TIMEOUT = 60.0  # for the whole inner run, as a last resort

# Files named on the command line: names with blanks and non-ASCII letters as well.
IMAGE_NAMES = ["photo-1.png", "name with blanks.jpg", "ünïcödé.gif"]

INNER_STARTED = "accessibility run started"

SEPARATOR = None
MAIN_MENU = [
    ("File", ["Add files", "Add folder", SEPARATOR, "Process Images", "Cancel Processing", SEPARATOR, "Exit"]),
    ("Options", ["Scan directories recursively", "Show message upon finishing", "Process several images at once", SEPARATOR,
                 "Keep original created date", "Keep original modified date", "Apply EXIF orientation",
                 "Keep metadata", "Keep location", "Keep animations", SEPARATOR, "Resampling filter", "Weight colours by transparency",
                 "Filter in linear light", "Fast decoding of large JPEGs", SEPARATOR, "Format options..."]),
    ("View", ["Thumbnails", "Details", "Preview", SEPARATOR, "Sort list by this column"]),
    # The stored presets follow the two commands (the scratch settings folder has none).
    ("Presets", ["Save current options as preset…", "Manage presets…", SEPARATOR, "(no presets)"]),
    ("Language", None),  # filled from the installed translations: only named items are required
    ("Help", ["Help (online)", "Forum (online)", SEPARATOR, "Version History", "About"]),
]
# Checkable commands and whether the scratch settings turn them on (their checked state is what a
# screen reader announces).
CHECKED_AT_START = {"Scan directories recursively": False, "Show message upon finishing": True,
                    "Process several images at once": False,
                    "Keep original created date": False, "Keep original modified date": True,
                    "Target size is a percentage": False, "No upscale of images": True,
                    "Thumbnails": True, "Details": False, "Preview": True}
MENU_SHORTCUTS = {"Add files": "F3", "Add folder": "F4", "Process Images": "F6", "About": "F1"}

FIT_NAMES = ["Stretch", "Width", "Height", "Inside", "Outside", "Inside and Pad", "Outside and Crop"]
FORMAT_NAMES = ["Original", "BMP", "GIF", "PNG", "JPG", "TIF", "WEBP", "AVIF", "HEIC", "JXL"]
QUALITY_NAMES = ["10 (Best)"] + [str(level) for level in range(9, 0, -1)] + ["0 (Worst)"]


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


# ---------------------------------------------------------------------------------------------
# Outer run: the scratch program folder and the private session.


def write_scratch(root, bin_dir):
    program_dir = os.path.join(root, "program")
    os.makedirs(program_dir)
    program = os.path.join(program_dir, "vantrel")
    shutil.copy2(os.path.join(bin_dir, "vantrel"), program)
    # The program finds its data beside itself.
    for name in ("Languages", "Help", "History.txt"):
        if os.path.exists(os.path.join(bin_dir, name)):
            os.symlink(os.path.join(bin_dir, name), os.path.join(program_dir, name))
    with open(os.path.join(program_dir, "Settings.ini"), "w", encoding="utf-8") as settings:
        settings.write("[General]\nTargetWidth=640\nTargetHeight=480\nResizeFit=4\nOutputFormat=0\n"
                       "JpegQuality=10\nScanRecursively=0\nShowFinishedMessage=1\nKeepCreatedDate=0\n"
                       "KeepModifiedDate=1\nPercentageSize=0\nNoUpscale=1\nProcessInParallel=0\n"
                       "ShowThumbnails=1\nShowPreview=1\n")
    images = os.path.join(root, "images")
    os.makedirs(images)
    for name in IMAGE_NAMES:
        with open(os.path.join(images, name), "wb") as image:
            image.write(b"not read: the list only names the file")
    home = os.path.join(root, "home")
    for sub in ("", ".config", ".local/share", ".cache", ".local/state", "Documents", "runtime"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "runtime"), 0o700)
    return program, images, home


def run_session(command, env, cwd):
    session = subprocess.Popen(command, env=env, cwd=cwd, start_new_session=True, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        output = session.communicate(timeout=RUN_TIMEOUT)[0]
        return session.returncode, output.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        os.killpg(session.pid, signal.SIGKILL)
        output = session.communicate()[0].decode("utf-8", "replace")
        return 1, output + "FAIL: the accessibility run did not end within %d s\n" % RUN_TIMEOUT


def outer(args):
    for tool in ("xvfb-run", "dbus-run-session"):
        if not shutil.which(tool):
            skip(tool + " is not installed (Debian packages xvfb, dbus)")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        skip("the AT-SPI bus is not installed (Debian package at-spi2-core)")
    try:
        import pyatspi  # noqa: F401  (only checked here; used by the inner run)
    except ImportError:
        skip("pyatspi is not installed for " + sys.executable + " (Debian package python3-pyatspi)")
    if not os.access(os.path.join(args.bin_dir, "vantrel"), os.X_OK):
        print("FAIL: no program at " + os.path.join(args.bin_dir, "vantrel"))
        return 1

    # xvfb-run -a can lose the race for a display number to another X server starting at the
    # same moment (another program's xvfb-run): a session that never reached the inner run, or
    # whose display went away under the program, is tried again, on a fresh scratch folder (the
    # inner run changes its settings and adds folders).
    for attempt in range(3):
        code, output = run_attempt(args)
        sys.stdout.write(output)
        lost_display = "no Qt platform plugin could be initialized" in output
        if code == 0 or (INNER_STARTED in output and not lost_display):
            return code
        print("the private X session did not start (attempt %d)" % (attempt + 1))
    return 1


def run_attempt(args):
    root = tempfile.mkdtemp(prefix="vantrel-a11y-")
    try:
        program, images, home = write_scratch(root, args.bin_dir)
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                               "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "XAUTHORITY")}
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local/state"),
            "XDG_DOCUMENTS_DIR": os.path.join(home, "Documents"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "LANG": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--",
                   sys.executable, os.path.abspath(__file__), "--inner", "--program", program,
                   "--images", images]
        return run_session(command, env, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# Inner run: the program on the private display and bus.


class Checker:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
            print("FAIL: " + message)
        return condition


def poll(function, timeout):
    """Calls function until it gives something true or the time is up; gives the last result."""
    deadline = time.monotonic() + timeout
    while True:
        result = function()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(0.1)


def children(node):
    result = []
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            result.append(child)
    return result


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


def role_text(role):
    return str(role).replace("ROLE_", "").replace("_", " ").lower()


def has_state(node, state):
    return node.getState().contains(state)


def labels_of(node, pyatspi):
    """The names of the labels a control is labelled by (how a screen reader names a field)."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return {}
    return {action.getName(i): i for i in range(action.nActions)}


def do_action(node, name):
    node.queryAction().doAction(action_names(node)[name])


def find_application(pyatspi, pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for application in children(desktop):
        try:
            if application.get_process_id() == pid and children(application):
                return application
        except Exception:  # an application that left the bus meanwhile
            continue
    return None


def check_checked(node, pyatspi, check):
    expected = CHECKED_AT_START[node.name]
    check.expect(has_state(node, pyatspi.STATE_CHECKED) == expected,
                 "%r is exposed as %s" % (node.name, "not checked" if expected else "checked"))


def check_main_window(frame, pyatspi, check, image_paths):
    nodes = list(descendants(frame))
    by_role = {}
    for node in nodes:
        by_role.setdefault(node.getRole(), []).append(node)

    def named(role, name):
        return [node for node in by_role.get(role, []) if node.name == name]

    def labelled(role, label):
        return [node for node in by_role.get(role, []) if label in labels_of(node, pyatspi)]

    # Every control, by its component name: (role, its own name, or the label it is labelled by).
    controls = [
        ("BitBtn_ProcessImages", pyatspi.ROLE_PUSH_BUTTON, "Process Images", None),
        ("SpinEdit_Width", pyatspi.ROLE_SPIN_BUTTON, None, "Width (px):"),
        ("SpinEdit_Height", pyatspi.ROLE_SPIN_BUTTON, None, "Height (px):"),
        ("CheckBox_PercentageSize", pyatspi.ROLE_CHECK_BOX, "Target size is a percentage", None),
        ("CheckBox_NoUpscale", pyatspi.ROLE_CHECK_BOX, "No upscale of images", None),
        ("ComboBox_Fit", pyatspi.ROLE_COMBO_BOX, None, "Fitting method:"),
        ("SpeedButton_FittingMethodsHelp", pyatspi.ROLE_PUSH_BUTTON, "Help on the fitting methods", None),
        ("SpeedButton_FormatWarning", pyatspi.ROLE_PUSH_BUTTON, "Limitations of the selected format", None),
        ("ComboBox_Format", pyatspi.ROLE_COMBO_BOX, None, "Output format:"),
        ("ComboBox_JpegQuality", pyatspi.ROLE_COMBO_BOX, None, "JPEG Quality:"),
        ("ColorBox_Background", pyatspi.ROLE_COMBO_BOX, None, "Background color:"),
        ("Edit_Pattern", pyatspi.ROLE_TEXT, None, "Output filename pattern:"),
        ("SpeedButton_InsertTag", pyatspi.ROLE_PUSH_BUTTON, "Insert tag", None),
        ("SpeedButton_SelectFolder", pyatspi.ROLE_PUSH_BUTTON, "Select a folder", None),
        ("LV_Files", pyatspi.ROLE_LIST, None, None),
    ]
    found = {}
    for component, role, name, label in controls:
        if name is not None:
            matches = named(role, name)
            wanted = "%s named %r" % (role_text(role), name)
        elif label is not None:
            matches = labelled(role, label)
            wanted = "%s labelled by %r" % (role_text(role), label)
        else:
            matches = [node for node in by_role.get(role, []) if node.name.strip()]
            wanted = "named %s" % role_text(role)
        if check.expect(len(matches) == 1, "%s: expected one %s, found %d" % (component, wanted, len(matches))):
            found[component] = matches[0]
            check.expect(has_state(matches[0], pyatspi.STATE_FOCUSABLE), component + " cannot take the focus")

    # The preview pane (on in the scratch settings): its buttons by name, its pane by name and
    # description, which tells in words what the pictures show.
    for name in ("Fit", "100 %", "Split", "Side by side"):
        buttons = [node for role in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)
                   for node in named(role, name)]
        if check.expect(len(buttons) == 1, "the preview's button %r: found %d" % (name, len(buttons))):
            check.expect(has_state(buttons[0], pyatspi.STATE_FOCUSABLE), "the preview's %r cannot take the focus" % name)
    panes = [node for node in nodes if node.name == "Preview" and node.getRole() not in
             (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM)]
    if check.expect(len(panes) >= 1, "no preview pane named 'Preview'"):
        check.expect(any(pane.description.startswith("Select a file") for pane in panes),
                     "the preview pane describes %r" % [pane.description for pane in panes])

    # A control's name is what a screen reader says: none may be empty.
    interactive = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
                   pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON,
                   pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM,
                   pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
                   pyatspi.ROLE_MENU, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LINK}
    for node in nodes:
        if node.getRole() == pyatspi.ROLE_LIST and node.parent.getRole() == pyatspi.ROLE_COMBO_BOX:
            continue  # a combo box's drop-down: the box itself carries the name
        if node.getRole() in interactive:
            check.expect(node.name.strip() != "", "a %s has no accessible name" % node.getRoleName())
        elif has_state(node, pyatspi.STATE_FOCUSABLE) and node.getRole() != pyatspi.ROLE_FILLER:
            # A control the keyboard reaches must say what it is.
            check.expect(node.name.strip() != "", "a focusable %s has no accessible name" % node.getRoleName())

    for component in ("CheckBox_PercentageSize", "CheckBox_NoUpscale"):
        if component in found:
            check_checked(found[component], pyatspi, check)

    # The lists' items, in their order.
    for component, names in (("ComboBox_Fit", FIT_NAMES), ("ComboBox_Format", FORMAT_NAMES),
                             ("ComboBox_JpegQuality", QUALITY_NAMES)):
        if component in found:
            items = [item.name for node in children(found[component]) for item in children(node)]
            check.expect(items == names, "%s lists %r, expected %r" % (component, items, names))
            check.expect(found[component].name in names, "%s shows %r" % (component, found[component].name))
    if "ColorBox_Background" in found:
        items = [item.name for node in children(found["ColorBox_Background"]) for item in children(node)]
        check.expect(len(items) == 22 and items[0].startswith("Custom") and items[-1] == "None",
                     "ColorBox_Background lists %r" % items)
    if "LV_Files" in found:
        items = children(found["LV_Files"])
        check.expect([item.name for item in items] == image_paths,
                     "LV_Files exposes %r, expected the paths %r" % ([item.name for item in items], image_paths))
        for item in items:
            check.expect(item.getRole() == pyatspi.ROLE_LIST_ITEM, "LV_Files holds a " + describe(item))

    # The main menu, item by item, separators included.
    bars = by_role.get(pyatspi.ROLE_MENU_BAR, [])
    if not check.expect(len(bars) == 1, "expected one menu bar, found %d" % len(bars)):
        return found
    entries = children(bars[0])
    check.expect([entry.name for entry in entries] == [title for title, _ in MAIN_MENU],
                 "MainMenu holds %r" % [entry.name for entry in entries])
    for entry, (title, expected) in zip(entries, MAIN_MENU):
        check.expect(entry.getRole() == pyatspi.ROLE_MENU_ITEM and "ShowMenu" in action_names(entry),
                     "the menu %r is a %s that cannot be opened" % (title, entry.getRoleName()))
        popups = children(entry)
        if not check.expect(len(popups) == 1 and popups[0].getRole() == pyatspi.ROLE_POPUP_MENU,
                            "the menu %r exposes no popup menu" % title):
            continue
        items = children(popups[0])
        shown = [SEPARATOR if item.getRole() == pyatspi.ROLE_SEPARATOR else item.name for item in items]
        if expected is not None:
            check.expect(shown == expected, "the menu %r holds %r, expected %r" % (title, shown, expected))
        for item in items:
            if item.getRole() == pyatspi.ROLE_SEPARATOR:
                continue
            check.expect(item.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
                                            pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_MENU),
                         "the menu %r holds a %s" % (title, describe(item)))
            check.expect(item.name.strip() != "", "the menu %r holds an item without a name" % title)
            if item.name in CHECKED_AT_START:
                check_checked(item, pyatspi, check)
            if item.name == "Cancel Processing":
                check.expect(not has_state(item, pyatspi.STATE_ENABLED), "'Cancel Processing' is enabled without a run")
            if item.name in MENU_SHORTCUTS:
                actions = action_names(item)
                bindings = [item.queryAction().getKeyBinding(i) for i in actions.values()]
                check.expect(any(MENU_SHORTCUTS[item.name] in binding for binding in bindings),
                             "%r does not tell its shortcut %s (key bindings %r)"
                             % (item.name, MENU_SHORTCUTS[item.name], bindings))
    return found


def wait_for_popup(pyatspi, trigger):
    """Runs trigger and gives the popup menu that opens: popups are outside the application's
    tree and are reached, as screen readers reach them, through the event of their showing."""
    from gi.repository import GLib

    shown = []

    def on_event(event):
        source = event.source
        if event.detail1 == 1 and source is not None and source.getRole() == pyatspi.ROLE_POPUP_MENU:
            shown.append(source)
            pyatspi.Registry.stop()

    def start():
        trigger()
        return False

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing")
    GLib.timeout_add(50, start)
    GLib.timeout_add(int(STEP_TIMEOUT * 1000), give_up)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, "object:state-changed:showing")
    return shown[0] if shown else None


def check_tag_menu(found, pyatspi, check):
    button = found.get("SpeedButton_InsertTag")
    if button is None:
        return
    popup = wait_for_popup(pyatspi, lambda: do_action(button, "Press"))
    if not check.expect(popup is not None, "pressing SpeedButton_InsertTag shows no popup menu (PopupMenu_Tags)"):
        return
    items = children(popup)
    names = [item.name for item in items]
    check.expect(len(items) == 9 and names[0] == "File name (%FILE%)" and names[-1] == "Subfolder (%SUBDIR%)",
                 "PopupMenu_Tags holds %r, expected nine tags from 'File name (%%FILE%%)' to "
                 "'Subfolder (%%SUBDIR%%)'" % names)
    for item in items:
        check.expect(item.getRole() == pyatspi.ROLE_MENU_ITEM and item.name.strip() != "",
                     "PopupMenu_Tags holds a " + describe(item))
    pyatspi.Registry.generateKeyboardEvent(0xFF1B, None, pyatspi.KEY_SYM)  # Escape closes it


def check_about_window(application, frame, pyatspi, check):
    about_item = [node for node in descendants(frame)
                  if node.getRole() == pyatspi.ROLE_MENU_ITEM and node.name == "About"]
    if not check.expect(len(about_item) == 1, "no menu item 'About'"):
        return
    do_action(about_item[0], "Press")
    dialog = poll(lambda: next((window for window in children(application)
                                if window.name == "About" and has_state(window, pyatspi.STATE_SHOWING)), None),
                  STEP_TIMEOUT)
    if not check.expect(dialog is not None, "the About window did not appear as a window named 'About'"):
        return
    check.expect(dialog.getRole() == pyatspi.ROLE_DIALOG, "the About window is a " + dialog.getRoleName())
    nodes = list(descendants(dialog))
    texts = [node.name for node in nodes]
    check.expect(any(node.getRole() == pyatspi.ROLE_IMAGE and node.name.strip() for node in nodes),
                 "the About window's icon has no accessible name")
    check.expect("Vantrel" in texts, "the About window does not say 'Vantrel': %r" % texts)
    check.expect(any(text.startswith("Version:") for text in texts), "no 'Version:' in the About window")
    check.expect("The Vantrel developers" in texts, "no author in the About window: %r" % texts)
    for component, address in (("Label_Email", "vantrel-dev@users.noreply.github.com"),
                               ("Label_Website", "https://vantrel.github.io/")):
        links = [node for node in nodes if address in node.name and has_state(node, pyatspi.STATE_FOCUSABLE)]
        if check.expect(len(links) == 1, "%s: no focusable control naming %s" % (component, address)):
            check.expect(links[0].getRole() in (pyatspi.ROLE_LINK, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LABEL),
                         "%s is a %s" % (component, links[0].getRoleName()))
    for node in nodes:
        if has_state(node, pyatspi.STATE_FOCUSABLE):
            check.expect(node.name.strip() != "", "a focusable %s of the About window has no name"
                         % node.getRoleName())


def start_program(args, pyatspi, check, paths):
    """Starts the program with paths on its command line; gives it with its application and main
    window on the bus (both None when it did not appear)."""
    program = subprocess.Popen([args.program] + paths, cwd=os.path.dirname(args.images), stderr=subprocess.PIPE)
    application = poll(lambda: program.poll() is None and find_application(pyatspi, program.pid), APP_TIMEOUT)
    if not check.expect(bool(application),
                        "the program did not appear on the accessibility bus within %d s" % APP_TIMEOUT):
        return program, None, None
    frame = poll(lambda: next((window for window in children(application) if window.getRole() == pyatspi.ROLE_FRAME
                               and has_state(window, pyatspi.STATE_SHOWING)), None), APP_TIMEOUT)
    check.expect(frame is not None, "the main window is not exposed as a showing frame")
    return program, application, frame


def end_program(program, check):
    if program.poll() is None:
        program.kill()
    errors = program.communicate()[1].decode("utf-8", "replace")
    if check.failures and errors:
        print("program's error output:\n" + errors)


def check_screen_reader_needs(args, pyatspi, check, found, application, frame):
    """What a screen reader user also needs, beyond names and roles."""
    bars = [node for node in descendants(frame) if node.getRole() == pyatspi.ROLE_PROGRESS_BAR]
    check.expect([bar.name for bar in bars] == ["Processing progress"],
                 "the progress bar is exposed as %r" % [describe(bar) for bar in bars])
    box = found.get("CheckBox_PercentageSize")
    if box is not None:
        # A screen reader ticks a check box through its Toggle action: the command must follow.
        do_action(box, "Toggle")
        switched = poll(lambda: any("Width (%):" in labels_of(node, pyatspi) for node in descendants(frame)
                                    if node.getRole() == pyatspi.ROLE_SPIN_BUTTON), STEP_TIMEOUT)
        check.expect(switched, "ticking CheckBox_PercentageSize through its Toggle action leaves the size "
                               "labels in pixels (the box and its command disagree)")
        do_action(box, "Toggle")
    if "LV_Files" in found:
        check.expect("Drag and drop" not in found["LV_Files"].description,
                     "the filled list still tells the drop hint: %r" % found["LV_Files"].description)
        for item in children(found["LV_Files"]):
            check.expect(item.description == "Pending", "the state of %r is exposed as %r (only its icon shows it)"
                         % (item.name, item.description))
    about = next((window for window in children(application) if window.name == "About"), None)
    if about is not None:
        for node in descendants(about):
            if has_state(node, pyatspi.STATE_FOCUSABLE) and ("@" in node.name or "https://" in node.name):
                check.expect(node.getRole() in (pyatspi.ROLE_LINK, pyatspi.ROLE_PUSH_BUTTON)
                             and set(action_names(node)) - {"SetFocus"},
                             "the About window's %s cannot be activated as a link" % describe(node))
        for node in descendants(about):
            check.expect(node.getRole() != pyatspi.ROLE_FRAME or node.name.strip() != "",
                         "the About window holds an unnamed frame")


def check_empty_list_hint(args, pyatspi, check):
    program, application, frame = start_program(args, pyatspi, check, [])
    try:
        if frame is not None:
            lists = [node for node in descendants(frame) if node.getRole() == pyatspi.ROLE_LIST
                     and node.name == "Images to process"]
            check.expect([node.description for node in lists] == ["Drag and drop your files here"],
                         "the empty list's hint 'Drag and drop your files here' is not exposed as the "
                         "list's description: %r" % [node.description for node in lists])
    finally:
        end_program(program, check)


def write_bmp(path, width, height):
    """A 24-bit BMP with a gradient, big enough that resizing it takes a moment."""
    row = bytearray()
    for x in range(width):
        row += bytes(((x * 255) // width, 128, 255 - (x * 255) // width))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = bytes(row) * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as image:
        image.write(header + info + pixels)


def check_signal_mid_run(args, pyatspi, check):
    """SIGTERM while a run is writing: the run stops after its current file, no temporary file
    is left, and the program ends normally with its settings written."""
    folder = os.path.join(os.path.dirname(args.images), "run")
    os.makedirs(folder)
    count = 24
    write_bmp(os.path.join(folder, "0.bmp"), 1500, 1125)
    for number in range(1, count):
        shutil.copyfile(os.path.join(folder, "0.bmp"), os.path.join(folder, "%d.bmp" % number))
    settings_file = os.path.join(os.path.dirname(args.program), "Settings.ini")
    program, application, frame = start_program(args, pyatspi, check, [folder])
    try:
        if frame is None:
            return
        os.remove(settings_file)  # read at the start; written again on the way out
        button = [node for node in descendants(frame)
                  if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "Process Images"]
        if not check.expect(len(button) == 1, "no button 'Process Images'"):
            return
        do_action(button[0], "Press")
        output = os.path.join(folder, "Resized")
        deadline = time.monotonic() + RUN_TIMEOUT / 2
        while time.monotonic() < deadline and not (
                os.path.isdir(output) and any(not name.startswith(".") for name in os.listdir(output))):
            time.sleep(0.005)
        program.send_signal(signal.SIGTERM)
        try:
            code = program.wait(timeout=STEP_TIMEOUT * 4)
            check.expect(code == 0, "the program ended with exit code %d after SIGTERM during a run" % code)
        except subprocess.TimeoutExpired:
            check.expect(False, "the program did not end after SIGTERM during a run")
            return
        names = os.listdir(output) if os.path.isdir(output) else []
        written = [name for name in names if not name.startswith(".")]
        temporary = [name for name in names if ".vantrel-" in name]
        print("SIGTERM during a run: %d of %d files written, %d temporary" % (len(written), count, len(temporary)))
        check.expect(not temporary, "SIGTERM during a run left temporary files: %r" % temporary)
        check.expect(1 <= len(written) < count,
                     "SIGTERM during a run: %d of %d files written (the run should stop after the current "
                     "file)" % (len(written), count))
        check.expect(os.path.exists(settings_file), "SIGTERM during a run: the settings were not saved")
    finally:
        end_program(program, check)


def inner(args):
    import pyatspi

    print(INNER_STARTED, flush=True)
    check = Checker()
    check_empty_list_hint(args, pyatspi, check)
    image_paths = [os.path.join(args.images, name) for name in IMAGE_NAMES]
    settings_file = os.path.join(os.path.dirname(args.program), "Settings.ini")
    program, application, frame = start_program(args, pyatspi, check, image_paths)
    try:
        if frame is None:
            return 1
        check.expect(application.getRole() == pyatspi.ROLE_APPLICATION and application.name == "Vantrel",
                     "the application is exposed as " + describe(application))
        check.expect(frame.name == "Vantrel", "the main window's frame is named %r" % frame.name)

        found = check_main_window(frame, pyatspi, check, image_paths)
        check_tag_menu(found, pyatspi, check)
        check_about_window(application, frame, pyatspi, check)
        check_screen_reader_needs(args, pyatspi, check, found, application, frame)

        # Exit from its menu item ends the program normally, with the settings saved beside it.
        exit_item = [node for node in descendants(frame)
                     if node.getRole() == pyatspi.ROLE_MENU_ITEM and node.name == "Exit"]
        if check.expect(len(exit_item) == 1, "no menu item 'Exit'"):
            do_action(exit_item[0], "Press")
            try:
                code = program.wait(timeout=STEP_TIMEOUT * 2)
                check.expect(code == 0, "the program ended with exit code %d after Exit" % code)
                with open(settings_file, encoding="utf-8") as settings:
                    check.expect("LanguageCode=" in settings.read(), "the scratch Settings.ini was not written")
            except subprocess.TimeoutExpired:
                check.expect(False, "the program did not end after Exit")
    finally:
        end_program(program, check)
    check_signal_mid_run(args, pyatspi, check)
    print("%s: %d problem(s)" % ("FAIL" if check.failures else "PASS", len(check.failures)))
    return 1 if check.failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin-dir", help="folder of the built program (outer run)")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--program", help=argparse.SUPPRESS)
    parser.add_argument("--images", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inner:
        return inner(args)
    if not args.bin_dir:
        parser.error("--bin-dir is required")
    return outer(args)


if __name__ == "__main__":
    sys.exit(main())
