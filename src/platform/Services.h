// SPDX-License-Identifier: MIT
#pragma once

// The system services the windows use. Each has one Qt implementation (src/desktop, src/sound) and
// one fake for tests (tests/gui/fakes); main.cpp builds the real ones.

#include <QObject>
#include <QString>
#include <QUrl>

namespace platform {

// Asynchronous playback of a short sound file; never blocks, never reports.
class Sound {
public:
    virtual ~Sound() = default;
    virtual void play(const QString& path) = 0;
};

enum class MessageIcon { Critical = 16, Question = 32, Warning = 48, Information = 64 };

// The button that Enter presses in a Yes/No question.
enum class DefaultAnswer { No, Yes };

// How a question was left: closed with the window's × or Esc is neither answer.
enum class Answer { Yes, No, Closed };

// Modal message boxes captioned with the application title.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // OK only; returns when the user dismissed it.
    virtual void show(QObject* ownerObject, const QString& text, MessageIcon icon) = 0;
    // Yes and No, with the question icon; true for Yes.
    virtual bool askYesNo(QObject* ownerObject, const QString& text,
                          DefaultAnswer answer = DefaultAnswer::No) = 0;
    // Yes and No, with the question icon, where closing the box is an answer of its own.
    virtual Answer ask(QObject* ownerObject, const QString& text, DefaultAnswer answer) {
        return askYesNo(ownerObject, text, answer) ? Answer::Yes : Answer::No;
    }
};

// Opens a URL with the desktop's handler (browser, mail program). The result is only
// informative; callers may ignore it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// Where the program is and where it keeps things.
class Paths {
public:
    virtual ~Paths() = default;
    // The folder of the executable, without a trailing separator.
    virtual QString programFolder() = 0;
    // The per-user configuration folder (used when data.ini is not kept beside the program).
    virtual QString userConfigFolder() = 0;
    // The process's current directory.
    virtual QString currentDirectory() = 0;
    // Where ss.wav is looked for: beside the program, or in the installed data folder.
    virtual QString soundFile() = 0;
    // True when the program runs from an installation: its installed data folder holds ss.wav.
    virtual bool installed() = 0;
};

// Ends the program at once: no handler runs after it, a running update loop never resumes.
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    virtual void endProgram() = 0;
};

} // namespace platform
