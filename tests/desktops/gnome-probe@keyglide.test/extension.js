// For Keyglide's desktop tests only, installed beside Keyglide's extension in the tests' own
// session: what a person sees and does in the Shell, on the session bus. It reads the figure that
// Keyglide's extension shows in the top bar, opens and closes a password dialog of the Shell's own
// kind (a modal dialog with a password entry, as the Shell's keyring and polkit prompts are) and
// pushes or pops a session mode (the lock screen's is `unlock-dialog`), and leaves the overview
// or activates a window as a person would with the keyboard or a click. It also saves what the
// screen shows, for pictures of the steps a person takes.

/* exported init */

const {Gio, Meta, Shell, St} = imports.gi;

const Main = imports.ui.main;
const ModalDialog = imports.ui.modalDialog;

const KEYGLIDE = 'keyglide@keyglide.app';
const XML = `<node>
  <interface name="app.keyglide.test.ShellProbe">
    <method name="Figure"><arg type="s" direction="out"/></method>
    <method name="Windows"><arg type="s" direction="out"/></method>
    <method name="HideOverview"/>
    <method name="Activate"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
    <method name="OpenPrompt"/>
    <method name="ClosePrompt"/>
    <method name="PushMode"><arg type="s" direction="in"/></method>
    <method name="PopMode"><arg type="s" direction="in"/></method>
    <method name="Screenshot"><arg type="s" direction="in"/></method>
  </interface>
</node>`;

class Probe {
    enable() {
        if (this._object)
            return; // kept through the lock screen's mode
        this._object = Gio.DBusExportedObject.wrapJSObject(XML, this);
        this._object.export(Gio.DBus.session, '/app/keyglide/test/ShellProbe');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'app.keyglide.test.ShellProbe',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        // Pushing `unlock-dialog` disables and enables every extension of both modes again.
        if (Main.sessionMode.isLocked)
            return;
        this.ClosePrompt();
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._object = null;
    }

    // {"shown": whether the button is on the top bar, "label": its text}; {} without a button.
    Figure() {
        const button = Main.panel.statusArea[KEYGLIDE];
        if (!button)
            return '{}';
        return JSON.stringify({shown: button.visible && button.get_stage() !== null, label: button._label.text});
    }

    // The windows on the screen: [{"pid", "wmClass", "wayland", "focused"}].
    Windows() {
        return JSON.stringify(global.display.list_all_windows().map(w => ({
            pid: w.get_pid(),
            wmClass: w.get_wm_class() || '',
            wayland: w.get_client_type() === Meta.WindowClientType.WAYLAND,
            focused: global.display.focus_window === w,
        })));
    }

    // As Escape in the overview, where the Shell starts (once it has started); the reply once the
    // overview has gone.
    HideOverviewAsync(params, invocation) {
        if (Main.layoutManager._startingUp) {
            const id = Main.layoutManager.connect('startup-complete', () => {
                Main.layoutManager.disconnect(id);
                this.HideOverviewAsync(params, invocation);
            });
            return;
        }
        if (Main.overview.visible || Main.overview.animationInProgress) {
            const id = Main.overview.connect('hidden', () => {
                Main.overview.disconnect(id);
                invocation.return_value(null);
            });
            Main.overview.hide();
            return;
        }
        invocation.return_value(null);
    }

    // Gives the window of process `pid` the focus, as a click on it would; true once it has it
    // (a window that is not on the screen yet does not take it).
    Activate(pid) {
        const window = global.display.list_all_windows().find(w => w.get_pid() === pid);
        if (window && global.display.focus_window !== window)
            window.activate(global.get_current_time());
        return !!window && global.display.focus_window === window;
    }

    OpenPrompt() {
        this.ClosePrompt();
        this._dialog = new ModalDialog.ModalDialog();
        const entry = new St.PasswordEntry({can_focus: true});
        this._dialog.contentLayout.add_child(entry);
        this._dialog.setInitialKeyFocus(entry);
        this._dialog.open(global.get_current_time());
    }

    ClosePrompt() {
        if (this._dialog)
            this._dialog.close(global.get_current_time());
        this._dialog = null;
    }

    PushMode(mode) {
        Main.sessionMode.pushMode(mode);
    }

    PopMode(mode) {
        Main.sessionMode.popMode(mode);
    }

    // The whole screen as a PNG file at `path`; the reply once it is written.
    ScreenshotAsync([path], invocation) {
        const stream = Gio.File.new_for_path(path).replace(null, false, Gio.FileCreateFlags.NONE, null);
        new Shell.Screenshot().screenshot(false, stream, (shooter, result) => {
            try {
                shooter.screenshot_finish(result);
                stream.close(null);
                invocation.return_value(null);
            } catch (e) {
                invocation.return_dbus_error('app.keyglide.test.ShellProbe.Failed', e.message);
            }
        });
    }
}

function init() {
    return new Probe();
}
