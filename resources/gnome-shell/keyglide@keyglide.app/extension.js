// Keyglide for GNOME Shell: the figure in the top bar, and what Keyglide cannot see on Wayland by
// itself (the focused application, the Shell's own password prompts and lock screen, the current
// input source). No key, no text and no window title is read.
//
// Written as a module, the form Shell 45 and later load; the build makes the form for 43 and 44
// from it (../make_form.cmake), so only the import and export lines may differ between the two.

import Clutter from 'gi://Clutter';
import Gio from 'gi://Gio';
import GObject from 'gi://GObject';
import Shell from 'gi://Shell';
import St from 'gi://St';

import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as PanelMenu from 'resource:///org/gnome/shell/ui/panelMenu.js';
import * as Keyboard from 'resource:///org/gnome/shell/ui/status/keyboard.js';

import {Bridge} from './bridge.js';

// The Shell's keyboard manager puts the layouts of the input sources into keymaps of three (the
// fourth place is kept for the interface language's layout), in the order of the sources.
const LAYOUTS_PER_KEYMAP = 3;

const FigureButton = GObject.registerClass(
class FigureButton extends PanelMenu.Button {
    _init(iconPath, onClick) {
        super._init(0.5, 'Keyglide', true);
        this._onClick = onClick;
        const box = new St.BoxLayout({style_class: 'panel-status-indicators-box'});
        box.add_child(new St.Icon({
            gicon: Gio.icon_new_for_string(iconPath),
            style_class: 'system-status-icon',
        }));
        this._label = new St.Label({text: '', y_align: Clutter.ActorAlign.CENTER});
        box.add_child(this._label);
        this.add_child(box);
    }

    setText(text) {
        this._label.text = text;
    }

    vfunc_event(event) {
        const type = event.type();
        if (type === Clutter.EventType.BUTTON_RELEASE || type === Clutter.EventType.TOUCH_END) {
            this._onClick();
            return Clutter.EVENT_STOP;
        }
        return Clutter.EVENT_PROPAGATE;
    }
});

function isPasswordEntry(actor) {
    for (let at = actor; at; at = at.get_parent()) {
        if (at instanceof St.PasswordEntry)
            return true;
    }
    return actor instanceof Clutter.Text && actor.password_char !== 0;
}

export default class KeyglideExtension extends Extension {
    enable() {
        this._tracker = Shell.WindowTracker.get_default();
        this._sources = Keyboard.getInputSourceManager();
        this._button = new FigureButton(`${this.path}/feather-symbolic.svg`, () => this._bridge.show());
        this._button.visible = false;
        Main.panel.addToStatusArea(this.uuid, this._button);
        this._figure = null;
        this._bridge = new Bridge(Gio.DBus.session, figure => {
            this._figure = figure;
            this._showFigure();
        });

        const update = () => this._update();
        this._signals = [
            [this._tracker, this._tracker.connect('notify::focus-app', update)],
            [global.display, global.display.connect('notify::focus-window', update)],
            [global.stage, global.stage.connect('notify::key-focus', update)],
            [Main.sessionMode, Main.sessionMode.connect('updated', update)],
            [this._sources, this._sources.connect('current-source-changed', update)],
            [this._sources, this._sources.connect('sources-changed', update)],
        ];
        this._bridge.start();
        this._update();
    }

    disable() {
        for (const [object, id] of this._signals)
            object.disconnect(id);
        this._signals = [];
        this._bridge.stop();
        this._bridge = null;
        this._button.destroy();
        this._button = null;
        this._tracker = null;
        this._sources = null;
    }

    _showFigure() {
        this._button.visible = this._figure !== null && !Main.sessionMode.isLocked;
        this._button.setText(this._figure ? this._figure.label : '');
    }

    _update() {
        this._bridge.report({...this._focus(), secure: this._secure(), ...this._source()});
        this._showFigure();
    }

    _focus() {
        const window = global.display.focus_window;
        const app = this._tracker.focus_app;
        let appId = app ? app.get_id() : '';
        // Windows without a desktop file get made-up ids; their class stands in.
        if (!appId || appId.startsWith('window:'))
            appId = '';
        return {
            appId,
            wmClass: window ? window.get_wm_class() || '' : '',
            pid: window ? Math.max(0, window.get_pid()) : 0,
        };
    }

    _secure() {
        return Main.sessionMode.isLocked || isPasswordEntry(global.stage.get_key_focus());
    }

    _source() {
        const current = this._sources.currentSource;
        if (!current)
            return {};
        const layouts = [];
        const sources = Object.values(this._sources.inputSources).sort((a, b) => a.index - b.index);
        for (const source of sources) {
            if (!layouts.includes(source.xkbId))
                layouts.push(source.xkbId);
        }
        const position = layouts.indexOf(current.xkbId);
        return {
            sourceIndex: position >= 0 ? position % LAYOUTS_PER_KEYMAP : null,
            sourceType: current.type,
            sourceId: current.id,
            sourceName: current.type === 'xkb' ? current.displayName : '',
        };
    }
}
