// The extension's side of the session bus. It tells Keyglide what the Shell knows (the focused
// application, whether the Shell is reading a password, the input source) and reads the figure
// Keyglide shows. Everything goes to the process that owns Keyglide's name, addressed by its
// unique name, and only what that process sends is read.

import Gio from 'gi://Gio';
import GLib from 'gi://GLib';

const NAME = 'app.keyglide.Keyglide';
const OBJECT = '/app/keyglide/Keyglide';
const INTERFACE = 'app.keyglide.Keyglide1';
const REPORTS = '/app/keyglide/Keyglide/GnomeShell';
const REPORTS_INTERFACE = 'app.keyglide.GnomeShell1';

// The state as Keyglide reads it: a dictionary, so that a Keyglide of another version takes what
// it knows.
function stateVariant(state) {
    const dict = {
        'app-id': new GLib.Variant('s', state.appId || ''),
        'wm-class': new GLib.Variant('s', state.wmClass || ''),
        'pid': new GLib.Variant('x', state.pid > 0 ? state.pid : 0),
        'secure': new GLib.Variant('b', !!state.secure),
        'source-type': new GLib.Variant('s', state.sourceType || ''),
        'source-id': new GLib.Variant('s', state.sourceId || ''),
        'source-name': new GLib.Variant('s', state.sourceName || ''),
    };
    if (Number.isInteger(state.sourceIndex) && state.sourceIndex >= 0)
        dict['source-index'] = new GLib.Variant('u', state.sourceIndex);
    return new GLib.Variant('(a{sv})', [dict]);
}

export class Bridge {
    // `onFigure` gets {label, status} whenever Keyglide's figure changes, and null while Keyglide
    // is not running.
    constructor(connection, onFigure) {
        this._connection = connection;
        this._onFigure = onFigure;
        this._owner = null;
        this._state = null;
        this._sent = null;
        this._properties = {};
        this._subscription = 0;
        this._watch = 0;
        this._cancellable = null;
    }

    start() {
        this._watch = Gio.bus_watch_name_on_connection(this._connection, NAME, Gio.BusNameWatcherFlags.NONE,
            (_connection, _name, owner) => this._appeared(owner),
            () => this._vanished());
    }

    stop() {
        if (this._owner)
            this._call(REPORTS, REPORTS_INTERFACE, 'Stop', null);
        if (this._watch)
            Gio.bus_unwatch_name(this._watch);
        this._watch = 0;
        this._forget();
    }

    // The whole state, now: sent when it differs from what was sent, and again to every Keyglide
    // that appears.
    report(state) {
        this._state = state;
        this._send();
    }

    // Asks Keyglide to show its window.
    show() {
        if (this._owner)
            this._call(OBJECT, INTERFACE, 'Show', null);
    }

    _appeared(owner) {
        this._forget();
        this._owner = owner;
        this._cancellable = new Gio.Cancellable();
        this._subscription = this._connection.signal_subscribe(owner, 'org.freedesktop.DBus.Properties',
            'PropertiesChanged', OBJECT, INTERFACE, Gio.DBusSignalFlags.NONE,
            (_connection, sender, _path, _interface, _signal, parameters) => {
                if (sender !== this._owner)
                    return;
                const [iface, changed] = parameters.recursiveUnpack();
                if (iface === INTERFACE)
                    this._take(changed);
            });
        const cancellable = this._cancellable;
        this._connection.call(owner, OBJECT, 'org.freedesktop.DBus.Properties', 'GetAll',
            new GLib.Variant('(s)', [INTERFACE]), new GLib.VariantType('(a{sv})'), Gio.DBusCallFlags.NO_AUTO_START,
            -1, cancellable, (connection, result) => {
                try {
                    const [properties] = connection.call_finish(result).recursiveUnpack();
                    if (!cancellable.is_cancelled())
                        this._take(properties);
                } catch (e) {
                    // Gone again, or cancelled: the watch says what comes next.
                }
            });
        this._send();
    }

    _vanished() {
        this._forget();
        this._onFigure(null);
    }

    _forget() {
        if (this._cancellable)
            this._cancellable.cancel();
        this._cancellable = null;
        if (this._subscription)
            this._connection.signal_unsubscribe(this._subscription);
        this._subscription = 0;
        this._owner = null;
        this._sent = null;
        this._properties = {};
    }

    _take(changed) {
        Object.assign(this._properties, changed);
        this._onFigure({
            label: String(this._properties.Label ?? ''),
            status: String(this._properties.Status ?? ''),
        });
    }

    _send() {
        if (!this._owner || !this._state)
            return;
        const text = JSON.stringify(this._state);
        if (text === this._sent)
            return;
        this._sent = text;
        this._call(REPORTS, REPORTS_INTERFACE, 'Update', stateVariant(this._state));
    }

    _call(path, iface, method, parameters) {
        this._connection.call(this._owner, path, iface, method, parameters, null, Gio.DBusCallFlags.NO_AUTO_START,
            -1, null, null);
    }
}
