#!/usr/bin/env python3
"""The real program's windows, used through the accessibility bus as a person
would use them: menus, fields and buttons are found by their visible names.

From a fresh settings root, the channel counts, names and coefficients, the
card's sampling frequency and block size and an AC over-threshold algorithm
on channel 0 are set in their dialogs; a recorder run then writes a record
whose configuration and trigger hold exactly those settings, the yellow
mark's label is turned into an RMS reading through its popup and read, and
after exit the settings file holds the settings under their names. A second
program with the configuration lock finds the OK buttons disabled. A third
program, with the PID option and the loopback card as its PID-capable
driver, refuses a start whose D/A channels leave no analog channel, and
otherwise sets up the D/A and the controller at the start and switches it
off at the stop. A fourth program runs the dual-trace oscilloscope from its
menu and panel.

Run inside a session bus and a virtual screen:
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \\
      /usr/bin/python3 window_test.py MOVANTA MOVANTA_REC XINPUT LOOPBACK_DRIVER
"""
import glob
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

EXE, REC, XINPUT, LOOPBACK = sys.argv[1:5]
_loader = importlib.machinery.SourceFileLoader("xinput", XINPUT)
_spec = importlib.util.spec_from_loader("xinput", _loader)
xinput = importlib.util.module_from_spec(_spec)
_loader.exec_module(xinput)

WORK = tempfile.mkdtemp(prefix="movanta-window-")
FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, flush=True)
    return cond


def wait_for(fn, what, timeout=15.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            value = fn()
        except Exception:  # the tree changes under us while windows open
            value = None
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def find(acc, pred, depth=0):
    try:
        if pred(acc):
            return acc
    except Exception:
        pass
    if depth > 16:
        return None
    for child in acc:
        if child is None:
            continue
        found = find(child, pred, depth + 1)
        if found:
            return found
    return None


def named(role, name, prefix=False):
    def pred(a):
        if a.getRoleName() != role:
            return False
        return a.name.startswith(name) if prefix else a.name == name
    return pred


class Program:
    def __init__(self, root, *args, env=None):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **(env or {}))
        self.log_path = os.path.join(root, "out.txt")
        os.makedirs(root, exist_ok=True)
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(
            [EXE, "--settings-dir", os.path.join(root, "settings"), "--station-port", "0", "--control-port", "0",
             *args], env=env, cwd=root, stdout=self.log, stderr=subprocess.STDOUT)
        self.app = wait_for(self._app, "the program on the accessibility bus", 30)
        wait_for(lambda: self.window("frame", ""), "the main window")

    def _app(self):
        for a in pyatspi.Registry.getDesktop(0):
            if a is not None and a.name == "movanta" and a.get_process_id() == self.proc.pid:
                return a
        return None

    def window(self, role, name):
        """A shown window (a closed dialog stays in the tree, hidden)."""
        for w in self.app:
            if (w is not None and w.getRoleName() == role and w.name.startswith(name)
                    and w.getState().contains(pyatspi.STATE_SHOWING)):
                return w
        return None

    def menu(self, name):
        """Chooses a menu command by its visible name (without the access
        key) with the pointer: the menu bar entry, then the item. (An
        accessibility action would run inside the bus call, and a modal
        dialog the command opens would hold that call.)"""
        item = wait_for(lambda: find(self.app, named("menu item", name, prefix=True)), "menu item " + name)
        chain = [item]
        parent = item.parent
        while parent is not None and parent.getRoleName() != "menu bar":
            if parent.getRoleName() in ("menu item", "menu"):
                chain.insert(0, parent)
            parent = parent.parent
        for step in chain:
            wait_for(lambda: step.getState().contains(pyatspi.STATE_SHOWING), "menu entry " + step.name, 5)
            xinput.click(*centre(step))
            time.sleep(0.3)

    def dialog(self, name):
        return wait_for(lambda: self.window("dialog", name), "dialog " + name)

    def closed(self, name):
        wait_for(lambda: self.window("dialog", name) is None, "dialog %s to close" % name)

    def stop(self):
        if self.proc.poll() is None:
            self.menu("退出")
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                check(False, "the program did not end on 退出")
        self.log.close()
        return self.proc.returncode

    def text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


def control(dialog, role, name):
    return wait_for(lambda: find(dialog, named(role, name)), "%s %s in %s" % (role, name, dialog.name))


def centre(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


def press(dialog, name):
    """Clicks a button with the pointer. (An accessibility action would run
    inside the bus call, and a modal dialog it opens would hold that call.)"""
    button = control(dialog, "push button", name)
    xinput.click(*centre(button))
    time.sleep(0.3)


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def type_into(dialog, name, text):
    """Types into a labelled field and leaves it, as a person does."""
    field = control(dialog, "text", name)
    field.queryEditableText().setTextContents(text)
    xinput.click(*centre(field))
    xinput.press("Tab")
    time.sleep(0.2)


def table(dialog, name):
    return control(dialog, "table", name).queryTable()


def row_of(t, title, column=0):
    """The row whose header (or first column) reads `title`."""
    for r in range(t.nRows):
        header = t.getRowHeader(r)
        if header is not None and header.name == title:
            return r
        cell = t.getAccessibleAt(r, column)
        if cell is not None and cell.name == title:
            return r
    raise AssertionError("no row " + title)


def edit_cell(t, row, column, text):
    xinput.click(*centre(t.getAccessibleAt(row, column)))
    time.sleep(0.2)
    xinput.press("F2")
    time.sleep(0.2)
    xinput.type_text(text)
    xinput.press("Return")
    time.sleep(0.2)
    return t.getAccessibleAt(row, column).name


def choose(dialog, combo_name_prefix, item):
    """Opens a drop-down list with the pointer and clicks one of its items."""
    combo = control_prefix(dialog, "combo box", combo_name_prefix)
    xinput.click(*centre(combo))
    entry = wait_for(lambda: [c for c in combo[0] if c.name == item and c.getState().contains(pyatspi.STATE_SHOWING)],
                     "list item " + item, 5)[0]
    xinput.click(*centre(entry))
    wait_for(lambda: combo.name == item, "the list showing " + item, 5)


def control_prefix(dialog, role, prefix):
    return wait_for(lambda: find(dialog, named(role, prefix, prefix=True)), "%s %s…" % (role, prefix))


def configure(p):
    """The user's way through the settings dialogs."""
    p.menu("通道属性配置")
    group = p.dialog("通道组设置")
    type_into(group, "模拟通道数", "8")
    type_into(group, "开关量个数", "17")
    press(group, "模拟量设置")
    channels = p.dialog("模拟量设置")
    grid = table(channels, "模拟量设置")
    check(grid.nColumns == 8, "the channel grid shows the 8 typed channels: %d" % grid.nColumns)
    check(edit_cell(grid, row_of(grid, "通道名称"), 0, "Ua") == "Ua", "channel 0 named Ua")
    check(edit_cell(grid, row_of(grid, "系数B"), 0, "2.5") == "2.5", "channel 0 coefficient B 2.5")
    press(channels, "确定")
    p.closed("模拟量设置")
    press(group, "开关量设置")
    switches = p.dialog("开关量设置")
    sgrid = table(switches, "开关量设置")
    check(sgrid.nRows >= 17, "the switch grid shows the 17 typed switches: %d rows" % sgrid.nRows)
    name_col = [sgrid.getColumnHeader(c).name if sgrid.getColumnHeader(c) else "" for c in range(sgrid.nColumns)]
    col = name_col.index("名称") if "名称" in name_col else 1
    first = 1 if sgrid.getAccessibleAt(0, col) is not None and sgrid.getAccessibleAt(0, col).name == "名称" else 0
    check(edit_cell(sgrid, first, col, "K1") == "K1", "switch 0 named K1")
    press(switches, "确定")
    p.closed("开关量设置")
    press(group, "确定")
    p.closed("通道组设置")

    p.menu("配置AD采集板")
    card = p.dialog("配置AD采集板")
    type_into(card, "名义采样频率(Hz)", "6000")
    type_into(card, "每通道采样数(每块)", "600")
    press(card, "确定")
    p.closed("配置AD采集板")

    p.menu("记录启动算法整定")
    algo = p.dialog("录波启动算法设置")
    type_into(algo, "使用启动算法数目", "1")
    choose(algo, "空算法", "交流信号过大")
    detail = table(algo, "算法参数")
    # The AC algorithm's threshold, on the channel it names (0).
    threshold = row_of(detail, "交流有效值阈值")
    check(edit_cell(detail, threshold, 1, "0.1") == "0.1", "threshold typed")
    analog = control(algo, "check box", "使能模拟量启动")
    if not analog.getState().contains(pyatspi.STATE_CHECKED):
        analog.queryAction().doAction(0)
    press(algo, "确认")
    p.closed("录波启动算法设置")


def read_marks(p):
    """After the run the yellow mark's label lists the shown trace; its popup
    (the label's right button) turns it into the RMS, read from the label.
    The simulated source's 0.25 V sine times coefficient B 2.5 is 0.4419 V;
    its 12-bit codes at 6 kHz put the reading a few digits off that."""
    label = wait_for(lambda: find(p.app, lambda a: a.getRoleName() == "label" and a.description == "黄标线"
                                  and a.getState().contains(pyatspi.STATE_SHOWING)), "the yellow mark's label")
    check(label.name.startswith("瞬时值:") and "\nUa: " in label.name, "Mark1 starts instantaneous: " + label.name)
    x, y = centre(label)
    xinput.click(x, y, 3)
    # The popup is not on the bus as a window of its own: the keys walk it,
    # 瞬时值, 周波平均值, 交流有效值.
    time.sleep(0.5)
    for key in ("Down", "Down", "Down", "Return"):
        xinput.press(key)
    text = wait_for(lambda: label.name if label.name.startswith("有效值:") else None, "the RMS in the label")
    values = [line[len("Ua: "):] for line in text.split("\n") if line.startswith("Ua: ")]
    ok = len(values) == 1 and values[0].endswith("V")
    if check(ok, "Mark1 shows the RMS of Ua: " + text):
        check(abs(float(values[0][:-1]) - 0.4419) <= 0.0005, "the RMS of Ua is 0.4419V: " + values[0])


def fields(text):
    out = {}
    for line in text.splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            out[k.strip()] = v.strip()
    return out


def locked():
    """With -L the settings dialogs open, but their OK buttons are disabled."""
    p = Program(os.path.join(WORK, "locked"), "-L")
    try:
        check(not enabled(wait_for(lambda: find(p.app, named("menu item", "从文件读取配置信息", True)),
                                   "menu item")), "-L disables 从文件读取配置信息")
        for menu, title, ok in [("通道属性配置", "通道组设置", "确定"), ("配置AD采集板", "配置AD采集板", "确定"),
                                ("记录启动算法整定", "录波启动算法设置", "确认")]:
            p.menu(menu)
            d = p.dialog(title)
            check(not enabled(control(d, "push button", ok)), "-L disables OK of " + title)
            press(d, "取消")
            p.closed(title)
    except AssertionError as e:
        check(False, str(e))
    p.stop()


def pid():
    """With -P the program binds ADCtrl.so: here the loopback card, which
    writes every D/A and PID call to its trace file."""
    root = os.path.join(WORK, "pid")
    os.makedirs(root, exist_ok=True)
    shutil.copy(LOOPBACK, os.path.join(root, "ADCtrl.so"))
    trace = os.path.join(root, "trace.txt")
    p = Program(root, "-P", env={"MOVANTA_LOOPBACK_TRACE": trace})

    def calls():
        return open(trace).read().split("\n") if os.path.exists(trace) else []

    def set_pid(da_channels):
        p.menu("PID参数设置")
        d = p.dialog("PID参数设置窗口")
        type_into(d, "DA通道数", da_channels)
        box = control(d, "check box", "PID控制器使能")
        if not box.getState().contains(pyatspi.STATE_CHECKED):
            box.queryAction().doAction(0)
        press(d, "确认")
        p.closed("PID参数设置窗口")

    try:
        set_pid("999")
        p.menu("启动记录示波器")
        time.sleep(1.0)
        check(find(p.app, named("menu item", "启动记录示波器", True)) is not None,
              "a start with more D/A channels than analog ones is refused")
        check(not [c for c in calls() if c.startswith("InitialDA")], "no D/A set up for a refused start")
        set_pid("1")
        p.menu("启动记录示波器")
        wait_for(lambda: [c for c in calls() if c.startswith("SetupPID")], "SetupPID at the start", 15)
        p.menu("停止记录示波器")
        wait_for(lambda: "DisablePID" in calls(), "DisablePID at the stop", 15)
        seen = [c.split(" ")[0] for c in calls() if c]
        check(seen[:3] == ["InitialDA", "SetupPID", "DisablePID"], "the card's calls in order: %s" % seen)
    except AssertionError as e:
        check(False, str(e))
    p.stop()


def find_all(acc, pred, depth=0, out=None):
    """Every accessible below `acc` that `pred` accepts, in tree order."""
    out = [] if out is None else out
    try:
        if pred(acc):
            out.append(acc)
    except Exception:
        pass
    if depth <= 16:
        for child in acc:
            if child is not None:
                find_all(child, pred, depth + 1, out)
    return out


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def shot(region, name):
    """The screen's pixels in `region` (x, y, w, h) as a PNG file."""
    x, y, w, h = region
    path = os.path.join(WORK, name + ".png")
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path],
                   check=True)
    return path


def differs(a, b):
    """Whether two shots differ in any pixel."""
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return r.stderr.strip().split(" ")[0] not in ("0", "")


def oscilloscope():
    """The dual-trace oscilloscope from its menu item: the panel shows the
    stored settings normalised (a zoom of 3 as 2000, a lock level beyond full
    scale as the zero code), the paused picture's yellow label reads both
    traces, trace 1's channel and zoom change the picture, the lock mode
    button steps its caption, and after exit the settings file holds the
    panel's values."""
    root = os.path.join(WORK, "oscil")
    os.makedirs(os.path.join(root, "settings", "SOFTWARE"), exist_ok=True)
    with open(os.path.join(root, "settings", "SOFTWARE", "Movanta.reg"), "w", encoding="utf-8") as f:
        f.write('[OscilTool]\n"YZoom1"=dword:00000003\n"YZoom2"=dword:00000001\n"FixVolt"=dword:00001770\n'
                '"Interval"=dword:00000000\n"Topmost"=dword:00000000\n'
                '[FormSize]\n"FormOscilTool_Left"=dword:00000438\n"FormOscilTool_Top"=dword:00000190\n')
    p = Program(root)
    try:
        p.menu("启动双踪示波器")
        panel = wait_for(lambda: next((w for w in p.app if w is not None and w.name.startswith("示波器操作面板")
                                       and w.getState().contains(pyatspi.STATE_SHOWING)), None),
                         "the panel 示波器操作面板")
        check(find(panel, named("label", "0.001")) is not None, "trace 1 starts at zoom 2000 (0.001 V a division)")
        p.menu("暂停双踪示波器")
        label = wait_for(lambda: find(p.app, lambda a: a.getRoleName() == "label" and a.description == "黄标线"
                                      and a.getState().contains(pyatspi.STATE_SHOWING)), "the yellow mark's label")
        check("(踪1): " in label.name and "(踪2): " in label.name, "the label reads both traces: " + label.name)
        # The picture left of the panel.
        fx, fy, fw, fh = extents(p.window("frame", ""))
        px = extents(panel)[0]
        region = (fx, fy + 60, max(100, min(fx + fw, px) - fx - 10), fh // 2 - 60)
        before = shot(region, "oscil-before")
        type_into(panel, "AD通道", "1")
        time.sleep(0.5)
        channel = shot(region, "oscil-channel")
        check(differs(before, channel), "trace 1's channel changes the picture")
        check("Chn1(踪1): " in label.name, "the label follows trace 1's channel: " + label.name)
        lower = find_all(panel, named("push button", "减一"))
        check(len(lower) == 4, "two up-downs per trace")
        xinput.click(*centre(lower[1]))  # trace 1's zoom: 2000 → 1000
        time.sleep(0.5)
        zoom = shot(region, "oscil-zoom")
        check(differs(channel, zoom), "trace 1's zoom changes the picture")
        check(find(panel, named("label", "0.002")) is not None, "the zoom label reads 0.002")
        press(panel, "无")
        check(find(panel, named("push button", "上顶点")) is not None, "the lock mode steps to 上顶点")
        p.menu("继续双踪示波器")
        time.sleep(0.5)
        p.menu("停止双踪示波器")
    except AssertionError as e:
        check(False, str(e))
    p.stop()
    text = open(os.path.join(root, "settings", "SOFTWARE", "Movanta.reg"), encoding="utf-8").read()
    section = text[text.find("[OscilTool]"):]
    section = section[:section.find("\n[", 1)] if "\n[" in section[1:] else section
    for line in ['"YZoom1"=dword:000003e8', '"ChnAd1"=dword:00000001', '"FixVolt"=dword:00000800',
                 '"Interval"=dword:00000014', '"FixMode"=dword:00000001']:
        check(line in section, "\\OscilTool holds " + line + ":\n" + section)


def main():
    root = os.path.join(WORK, "fresh")
    p = Program(root)
    records = []
    try:
        configure(p)
        p.menu("启动记录示波器")
        records = wait_for(lambda: glob.glob(os.path.join(root, "F??????????????.DAT")), "a record file", 60)
        p.menu("停止记录示波器")
        read_marks(p)
    except AssertionError as e:
        check(False, str(e))
    p.stop()
    settings = open(os.path.join(root, "settings", "SOFTWARE", "Movanta.reg"), encoding="utf-8").read()
    for line in ['"Analog_Num"=dword:00000008', '"SW_Num"=dword:00000011', '"ChnName0"="Ua"', '"SWName0"="K1"',
                 '"FrqSamp"=dword:00001770', '"NumSamp"=dword:00000258', '"Algorithm_Num"=dword:00000001',
                 '"Type0"=dword:00000005', '"Channel0_0"=dword:00000000', '"IDStartAnalog"=dword:00000001']:
        check(line in settings, "settings file holds " + line)
    if check(records, "a record was written; log:\n" + p.text()):
        # The record's own configuration and trigger say what was set.
        config = fields(subprocess.run([REC, "config", records[0]], capture_output=True, text=True).stdout)
        info = fields(subprocess.run([REC, "info", records[0]], capture_output=True, text=True).stdout)
        want = {"Analog_Num": "8", "SW_Num": "17", "FrqSamp": "6000", "NumSamp": "600", "ChnName[0]": "Ua",
                "SWName[0]": "K1", "Algorithm_Num": "1", "Algorithm[0].Type": "5",
                "Algorithm[0].Channel[0]": "0"}
        for k, v in want.items():
            check(config.get(k) == v, "record configuration %s=%s (is %s)" % (k, v, config.get(k)))
        check(abs(float(config.get("ChnCoeB[0]", "nan")) - 2.5) < 1e-6, "record ChnCoeB[0] 2.5")
        check(abs(float(config.get("Algorithm[0].SetPoint[0]", "nan")) - 0.1) < 1e-6, "record set point 0.1")
        for k, v in {"Analog_Num": "8", "SW_Num": "17", "NumSamp": "600", "TriggerKind": "2",
                     "TriggerChannel": "0", "AlgorithmNo": "0", "TriggerType": "5", "Check": "OK"}.items():
            check(info.get(k) == v, "record header %s=%s (is %s)" % (k, v, info.get(k)))
    locked()
    pid()
    oscilloscope()
    if FAILURES:
        print("%d failure(s); the folders are kept in %s" % (len(FAILURES), WORK))
        sys.exit(1)
    shutil.rmtree(WORK, ignore_errors=True)
    print("window: all checks passed")


if __name__ == "__main__":
    main()
