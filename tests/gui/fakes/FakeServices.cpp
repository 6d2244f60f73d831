// SPDX-License-Identifier: MIT
#include "FakeServices.h"

#include "Units.h"
#include "MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

namespace fakes {

qint64 FakeClock::Tick() {
    const qint64 lngRead = lngTick;
    lngTick += lngStepPerRead;
    return lngRead;
}

quint64 FakeClock::Stamp(qint64 lngAt) const {
    const qint64 lngServerUs = lngAt * 1000 - lngInputOffsetUs.value_or(0);
    return quint64(lngServerUs / 1000);
}

void FakeClock::Advance(qint64 lngMs) {
    lngTick += lngMs;
    timeOfDay = timeOfDay.addMSecs(int(lngMs % 86'400'000));
    dtmWall = dtmWall.addMSecs(lngMs);
}

void FakeSound::Play(const QString& strPath) {
    lstPlayed.append(strPath);
    if (fnWhilePlaying)
        fnWhilePlaying();
}

void FakeMessageBoxes::Show(QObject*, const QString& strText, platform::MessageIcon icon) {
    lstShown.append({strText, icon});
    if (fnWhileOpen)
        fnWhileOpen();
}

bool FakeMessageBoxes::AskYesNo(QObject*, const QString& strText, platform::DefaultAnswer answer) {
    lstAsked.append(strText);
    lstAskedDefaults.append(answer);
    if (fnWhileOpen)
        fnWhileOpen();
    return bolAnswer;
}

platform::Answer FakeMessageBoxes::Ask(QObject* objOwner, const QString& strText,
                                       platform::DefaultAnswer answer) {
    const bool bolYes = AskYesNo(objOwner, strText, answer);
    if (!lstAnswers.isEmpty())
        return lstAnswers.takeFirst();
    return bolYes ? platform::Answer::Yes : platform::Answer::No;
}

platform::FileDialogReply FakeFileSaveDialog::Run(const platform::FileDialogRequest& request) {
    lstRequests.append(request);
    if (fnWhileOpen)
        fnWhileOpen();
    if (queue.empty())
        return {};
    auto fnReply = std::move(queue.front());
    queue.pop_front();
    return fnReply(request);
}

void FakeFileSaveDialog::QueueChoice(const QString& strPath) {
    queue.push_back([strPath](const platform::FileDialogRequest& request) {
        platform::FileDialogReply reply;
        reply.lngResult = 1;
        // The path at the start of the buffer, NUL-terminated, the rest as it was.
        reply.strFile = request.strFile;
        const QString strTerminated = strPath + QChar(u'\0');
        if (reply.strFile.size() < strTerminated.size())
            reply.strFile.resize(strTerminated.size(), QChar(u'\0'));
        reply.strFile.replace(0, strTerminated.size(), strTerminated);
        reply.strFileTitle = QFileInfo(strPath).fileName() + QChar(u'\0');
        return reply;
    });
}

void FakeFileSaveDialog::QueueCancel() {
    queue.push_back([](const platform::FileDialogRequest&) { return platform::FileDialogReply{}; });
}

MainRig::MainRig() {
    // The faces the program uses, so that layout and fitting are those of the program.
    platform::InstallFontSubstitutes();
    paths.strProgramFolder = m_dir.path();
    paths.strUserConfigFolder = m_dir.path() + QStringLiteral("/config");
    paths.strCurrentDirectory = m_dir.path();
}

MainRig::~MainRig() = default;

frmMain& MainRig::Create(platform::FileSaveDialog* dialog) {
    m_form = std::make_unique<frmMain>(frmMain::Services{clock, sound, messages,
                                                         dialog ? *dialog : fileDialog, urlOpener,
                                                         paths, programEnd, bootInfo});
    return *m_form;
}

void MainRig::Drop() {
    m_form.reset();
}

void MainRig::WriteSettings(const QByteArray& bytContent) {
    QFile file(SettingsFile());
    if (file.open(QIODevice::WriteOnly))
        file.write(bytContent);
}

bool MainRig::RunScript(std::vector<std::function<void()>> steps) {
    frmMain& form = *m_form;
    size_t intNext = 0;
    qint64 lngPassesSeen = -1; // the first step runs at the first pass after Start
    bool bolTimedOut = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (form.PassCount() <= lngPassesSeen && lngPassesSeen >= 0)
            return;
        if (intNext < steps.size()) {
            steps[intNext++]();
            lngPassesSeen = form.PassCount();
            return;
        }
        poll.stop();
        if (form.Stopped() == 0)
            form.cmdStop->click();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&] {
        bolTimedOut = true;
        poll.stop();
        form.cmdStop->click();
    });
    poll.start();
    watchdog.start(20000);
    lngPassesSeen = form.PassCount();
    form.cmdOn->click();
    return !bolTimedOut;
}

} // namespace fakes
