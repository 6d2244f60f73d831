// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

namespace platform {

// Qt settings for a small window that repaints a few digits every frame, put in the
// environment before the application object reads them; a value the user set wins.
// Shared-memory images make X11 wait for the server on every frame (the same pixels are
// drawn again before the server is known to have read them): sending the few pixels costs
// less. Qt's own event dispatcher costs less per wake-up than the GLib one.
class QtEnvironmentDefaults {
public:
    QtEnvironmentDefaults();
    // Takes out what the constructor put in, once Qt has read it, so that programs started
    // from here (the browser, the mailer) do not inherit it.
    void restore();

private:
    QList<const char*> m_names;
};

} // namespace platform
