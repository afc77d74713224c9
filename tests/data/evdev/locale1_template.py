'''org.freedesktop.locale1 with the X11 keyboard settings of a French system'''

import dbus

BUS_NAME = 'org.freedesktop.locale1'
MAIN_OBJ = '/org/freedesktop/locale1'
MAIN_IFACE = 'org.freedesktop.locale1'
SYSTEM_BUS = True


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'X11Layout': parameters.get('layout', 'fr'),
        'X11Model': parameters.get('model', 'pc105'),
        'X11Variant': parameters.get('variant', ''),
        'X11Options': parameters.get('options', 'compose:ralt'),
    }, signature='sv'))
