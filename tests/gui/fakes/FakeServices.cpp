// SPDX-License-Identifier: MIT
#include "FakeServices.h"

#include "MainWindow.h"
#include "Units.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

namespace fakes {

// The fakes write down each call and answer with values the test has set; their hooks run in the
// middle of a call, where the real service would take time or block. MainRig hands them all to one
// MainWindow, and runScript drives that window from a timer while its update loop runs inside the
// click on Start. create must come before runScript.
qint64 FakeClock::tick() {
    const qint64 read = nowTick;
    nowTick += stepPerRead;
    return read;
}

quint64 FakeClock::stamp(qint64 tick) const {
    // The offset is tick minus stamp, so it is taken off: tick 1'000'000 with an offset of
    // 400'000'000 us gives 600'000 ms. Without an offset the stamp equals the tick.
    const qint64 serverUs = tick * 1000 - inputOffsetUs.value_or(0);
    return quint64(serverUs / 1000);
}

void FakeClock::advance(qint64 ms) {
    nowTick += ms;
    // QTime wraps at midnight, so whole days can go, which keeps the value within int: 90'000'000
    // ms (25 hours) moves it by 3'600'000.
    shownTimeOfDay = shownTimeOfDay.addMSecs(int(ms % 86'400'000));
    wall = wall.addMSecs(ms);
}

void FakeSound::play(const QString& path) {
    // Recorded before the hook runs, so the hook already sees this call in the list.
    played.append(path);
    if (whilePlaying)
        whilePlaying();
}

void FakeMessageBoxes::show(QObject*, const QString& text, platform::MessageIcon icon) {
    shown.append({text, icon});
    if (whileOpen)
        whileOpen();
}

bool FakeMessageBoxes::askYesNo(QObject*, const QString& text, platform::DefaultAnswer answer) {
    askedTexts.append(text);
    askedDefaults.append(answer);
    if (whileOpen)
        whileOpen();
    // Read after the hook, which may still change the answer.
    return answersYes;
}

platform::Answer FakeMessageBoxes::ask(QObject* ownerObject, const QString& text,
                                       platform::DefaultAnswer answer) {
    // Going through askYesNo records the question and runs the hook once, also when a queued
    // answer then takes precedence.
    const bool yes = askYesNo(ownerObject, text, answer);
    if (!answers.isEmpty())
        return answers.takeFirst();
    return yes ? platform::Answer::Yes : platform::Answer::No;
}

platform::FileDialogReply FakeFileSaveDialog::run(const platform::FileDialogRequest& request) {
    requests.append(request);
    if (whileOpen)
        whileOpen();
    if (queue.empty())
        return {};
    auto reply = std::move(queue.front());
    queue.pop_front();
    return reply(request);
}

void FakeFileSaveDialog::queueChoice(const QString& path) {
    // The reply is built when the dialog runs, as it needs the request's buffer. With "abcdefgh"
    // there, the path "/a/b" and its NUL overwrite five characters and "fgh" stays.
    queue.push_back([path](const platform::FileDialogRequest& request) {
        platform::FileDialogReply reply;
        reply.result = 1;
        // The path at the start of the buffer, NUL-terminated, the rest as it was.
        reply.fileText = request.fileText;
        const QString terminated = path + QChar(u'\0');
        if (reply.fileText.size() < terminated.size())
            reply.fileText.resize(terminated.size(), QChar(u'\0'));
        reply.fileText.replace(0, terminated.size(), terminated);
        reply.fileTitle = QFileInfo(path).fileName() + QChar(u'\0');
        return reply;
    });
}

void FakeFileSaveDialog::queueCancel() {
    queue.push_back([](const platform::FileDialogRequest&) { return platform::FileDialogReply{}; });
}

MainRig::MainRig() {
    // The faces the program uses, so that layout and fitting are those of the program.
    platform::installFontSubstitutes();
    paths.programFolderText = m_dir.path();
    paths.userConfigFolderText = m_dir.path() + QStringLiteral("/config");
    paths.currentDirectoryText = m_dir.path();
}

// Defined here because unique_ptr needs the complete MainWindow to delete it, and the header only
// declares the class.
MainRig::~MainRig() = default;

MainWindow& MainRig::create(platform::FileSaveDialog* dialog) {
    // On a second call the new window is built before the assignment destroys the old one.
    m_form = std::make_unique<MainWindow>(
        MainWindow::Services{clock, sound, messages, dialog ? *dialog : fileDialog, urlOpener,
                             paths, programEnd, bootInfo});
    return *m_form;
}

void MainRig::drop() {
    m_form.reset();
}

void MainRig::writeSettings(const QByteArray& content) {
    QFile file(settingsFile());
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

bool MainRig::runScript(std::vector<std::function<void()>> steps) {
    MainWindow& form = *m_form;
    size_t next = 0;
    qint64 passesSeen = -1; // the first step runs at the first pass after Start
    bool timedOut = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (form.passCount() <= passesSeen && passesSeen >= 0)
            return;
        if (next < steps.size()) {
            // The index moves on before the step runs, so a poll from an event loop nested in the
            // step cannot start the same step again.
            steps[next++]();
            // Read after the step: passes made while it ran do not count for the next one.
            passesSeen = form.passCount();
            return;
        }
        poll.stop();
        if (form.isRunning())
            form.stopButton->click();
    });
    // After 20 seconds the remaining steps are dropped and Stop is clicked, so a step that waits
    // for a pass that does not come cannot hang the test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&] {
        timedOut = true;
        poll.stop();
        form.stopButton->click();
    });
    poll.start();
    watchdog.start(20000);
    // With 7 passes already counted, the first step waits for the eighth.
    passesSeen = form.passCount();
    form.startButton->click();
    return !timedOut;
}

} // namespace fakes
