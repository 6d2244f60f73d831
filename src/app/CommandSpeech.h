// SPDX-License-Identifier: MIT
#pragma once

#include "Announcer.h"

#include <QObject>
#include <QString>

class MainWindow;
namespace platform {
class CheckBox;
}

// What the main window's commands tell a screen reader once they are done: a sighted user
// sees the read-outs start or freeze, the list grow or empty, a box turn itself on; a blind
// user hears it. Wired to the window's signals and its controls' triggered, after the window's
// own handlers, so that every message says what the handler did.
class CommandSpeech : public QObject {
    Q_OBJECT
public:
    explicit CommandSpeech(MainWindow& form);

    accessibility::Announcer& announcer() { return m_announcer; }

private:
    void runStopped();
    void lapRecorded(int lap);
    void deleted();
    void searched();
    void showOptionClicked(platform::CheckBox* own, platform::CheckBox* other);

    MainWindow& m_form;
    accessibility::Announcer m_announcer;
    // The list before a delete press: its length and the lap number of the selected entry.
    int m_countBefore = 0;
    int m_lapBefore = 0;
};
