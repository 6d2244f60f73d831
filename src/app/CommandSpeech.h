// SPDX-License-Identifier: MIT
#pragma once

#include "Announcer.h"

#include <QObject>
#include <QString>

class frmMain;
namespace platform {
class CheckBox;
}

// What the main window's commands tell a screen reader once they are done: a sighted user
// sees the read-outs start or freeze, the list grow or empty, a box turn itself on; a blind
// user hears it. Wired to the window's signals and its controls' Click, after the window's
// own handlers, so that every message says what the handler did.
class CommandSpeech : public QObject {
    Q_OBJECT
public:
    explicit CommandSpeech(frmMain& form);

    accessibility::Announcer& Announcer() { return m_announcer; }

private:
    void RunStopped();
    void LapRecorded(int intLap);
    void Deleted();
    void Searched();
    void ShowOptionClicked(platform::CheckBox* chkOwn, platform::CheckBox* chkOther);

    frmMain& m_form;
    accessibility::Announcer m_announcer;
    // The list before a delete press: its length and the lap number of the selected entry.
    int m_intCountBefore = 0;
    int m_intLapBefore = 0;
};
