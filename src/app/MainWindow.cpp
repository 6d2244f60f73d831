// SPDX-License-Identifier: MIT
#include "MainWindow.h"

#include "CommandSpeech.h"

#include "AboutDialog.h"
#include "AtomicFile.h"
#include "CommonDialog.h"
#include "HistorySchema.h"
#include "HistoryWindow.h"
#include "LapTable.h"
#include "LapText.h"
#include "LapWorkbook.h"
#include "Logging.h"
#include "ProcessContinues.h"
#include "ProgramIcon.h"
#include "ProgramVersion.h"
#include "RecordSummary.h"
#include "RestoreRule.h"
#include "SettingsFile.h"
#include "SettingsFormat.h"
#include "TimeOfDay.h"
#include "TitleText.h"
#include "Units.h"

#include "FixedSizeHints.h"
#include "FrameTicker.h"
#include "HistorySchema.h"

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;
using platform::designFont;
using platform::twipsRect;

namespace {

const QString GOTHIC = u"ＭＳ Ｐゴシック"_s;
const QString UI_GOTHIC = u"MS UI Gothic"_s;
const QString ZERO = QString::fromUtf16(engine::ZERO_TEXT);
// How long a close waits for the history's writer (a busy file waits up to 5 s per run).
constexpr int HISTORY_END_WAIT_MS = 10'000;

// The save dialog's flags: hide read-only, path must exist, explorer look, long names, and
// ask before replacing a file.
constexpr qint32 SAVE_FLAGS = platform::OFN_HIDEREADONLY | platform::OFN_PATHMUSTEXIST |
                              platform::OFN_EXPLORER | platform::OFN_LONGNAMES |
                              platform::OFN_OVERWRITEPROMPT;

template <typename W> W* place(W* widget, const QString& name, QRect rect) {
    widget->setObjectName(name);
    widget->setGeometry(rect);
    return widget;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, QRect rect,
                  const QFont& font) {
    auto* label = place(new QLabel(caption, parent), name, rect);
    QString shown = caption;
    shown.remove(u'&');
    const QFont fontFit = platform::fitFont(font, shown, rect.width());
    label->setFont(fontFit);
    label->setGeometry(platform::fitInk(rect, fontFit, shown));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

MainWindow::MainWindow(const Services& services)
    : m_services(services), m_commandTime(services.clock) { // no input is older than the window
    m_pump = std::make_unique<platform::EventPump>(this);
    m_timeFormat = platform::timeFormatWithSeconds(QLocale::system());
    buildControls();
    buildLapMenu();
    wireEvents();
    watchLoopForInputTimes();
    restoreAtStart();
    if (!m_settingsAtStart)
        m_settingsAtStart = optionsInForce();
    m_speech = new CommandSpeech(*this);
    openHistory();
    openRunRecord();
    m_built = true;
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    setObjectName(u"MainWindow"_s);
    setWindowTitle(u"ゾラキ-J　"_s + platform::programVersion());
    m_seedTitle = windowTitle();
    // The icon (four PNGs to decode, a large window property for the window manager to
    // read while it maps the window) follows once the window is on the screen.
    QTimer::singleShot(0, this, [this] { setWindowIcon(about::programIcon()); });
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(platform::twips(8880), platform::twips(4635));
    platform::advertiseFixedSizeOnly(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(designFont(GOTHIC, 9));

    const QFont buttonFont = designFont(GOTHIC, 9.75);
    const QFont defaultFont = font();
    auto button = [&](const QString& name, const QString& caption, QRect rect,
                      const QFont& fontButtonFace) {
        auto* cmd = place(new platform::CommandButton(caption, this), name, rect);
        cmd->setFont(fontButtonFace);
        return cmd;
    };
    auto picture = [&](const QString& name, QRect rect, const QFont& fontFace) {
        auto* box = place(new platform::PictureBox(this), name, rect);
        box->setFont(fontFace);
        box->setFocusPolicy(Qt::StrongFocus);
        return box;
    };
    auto check = [&](const QString& name, const QString& caption, platform::CheckBox::Style style,
                     QRect rect) {
        auto* chk = new platform::CheckBox(caption, style, this);
        chk->setObjectName(name);
        place(chk->widget(), name, rect);
        chk->widget()->setFont(buttonFont);
        chk->setValue(1);
        return chk;
    };

    startButton =
        button(u"startButton"_s, u"Start(&S)"_s, twipsRect(1200, 2280, 3135, 375), buttonFont);
    lapReadout =
        picture(u"lapReadout"_s, twipsRect(1200, 840, 3135, 615), designFont(UI_GOTHIC, 27.75));
    resetButton =
        button(u"resetButton"_s, u"Reset(&R)"_s, twipsRect(1200, 3120, 1575, 375), buttonFont);
    lapButton = button(u"lapButton"_s, u"Lap(&L)"_s, twipsRect(2760, 3120, 1575, 375), buttonFont);
    stopButton =
        button(u"stopButton"_s, u"Stop(&D)"_s, twipsRect(1200, 2640, 3135, 375), buttonFont);
    lapListLabel = makeLabel(this, u"lapListLabel"_s, u"Lap(&K)"_s, twipsRect(4440, 120, 615, 255),
                             buttonFont);
    lapList = place(new platform::ListBox(this), u"lapList"_s, twipsRect(4440, 360, 4335, 2595));
    lapList->setFont(buttonFont);
    lapListLabel->setBuddy(lapList);
    splitReadout =
        picture(u"splitReadout"_s, twipsRect(1200, 120, 3135, 615), designFont(UI_GOTHIC, 27.75));
    const QFont bigFont = designFont(GOTHIC, 29.25);
    splitCaption =
        makeLabel(this, u"splitCaption"_s, u"Split"_s, twipsRect(0, 120, 1080, 585), bigFont);
    lapCaption = makeLabel(this, u"lapCaption"_s, u"Lap"_s, twipsRect(0, 840, 1035, 555), bigFont);
    copyButton =
        button(u"copyButton"_s, u"コピー(&C)"_s, twipsRect(4365, 3840, 1170, 375), buttonFont);
    copyAllButton = button(u"copyAllButton"_s, u"全コピー(&W)"_s, twipsRect(4365, 4200, 1170, 375),
                           defaultFont);
    saveButton =
        button(u"saveButton"_s, u"保存(&F)"_s, twipsRect(6600, 3840, 1095, 375), buttonFont);
    saveAllButton =
        button(u"saveAllButton"_s, u"全保存(&Y)"_s, twipsRect(6600, 4200, 1095, 375), buttonFont);
    clockReadout =
        picture(u"clockReadout"_s, twipsRect(1200, 1560, 3135, 615), designFont(GOTHIC, 27.75));
    clockCaption =
        makeLabel(this, u"clockCaption"_s, u"Time"_s, twipsRect(0, 1560, 1200, 585), bigFont);
    showSplitOption = check(u"showSplitOption"_s, u"Split表示"_s,
                            platform::CheckBox::Style::Graphical, twipsRect(120, 2280, 975, 375));
    showLapOption = check(u"showLapOption"_s, u"Lap表示"_s, platform::CheckBox::Style::Graphical,
                          twipsRect(120, 2640, 975, 375));
    deleteButton =
        button(u"deleteButton"_s, u"削除(&M)"_s, twipsRect(5520, 3840, 1095, 375), buttonFont);
    deleteAllButton = button(u"deleteAllButton"_s, u"全削除(&D)"_s,
                             twipsRect(5520, 4200, 1095, 375), defaultFont);
    useTimerOption = check(u"useTimerOption"_s, u"タイマーコントロール使用"_s,
                           platform::CheckBox::Style::Standard, twipsRect(120, 3600, 2745, 255));
    playSoundOption = check(u"playSoundOption"_s, u"音を鳴らす"_s,
                            platform::CheckBox::Style::Standard, twipsRect(120, 3960, 2655, 255));
    aboutButton =
        button(u"aboutButton"_s, u"About"_s, twipsRect(7680, 3840, 1095, 375), defaultFont);
    searchLabel =
        makeLabel(this, u"searchLabel"_s, u"検索"_s, twipsRect(6960, 120, 360, 180), defaultFont);
    searchBox = place(new platform::TextBox(this), u"searchBox"_s, twipsRect(7335, 60, 615, 270));
    searchBox->setMaxLength(3);
    searchButton = button(u"searchButton"_s, u"検索"_s, twipsRect(7965, 60, 735, 255), defaultFont);
    const QFont recallFont = designFont(GOTHIC, 18);
    recalledSplit = picture(u"recalledSplit"_s, twipsRect(6240, 3000, 2535, 375), recallFont);
    recalledLap = picture(u"recalledLap"_s, twipsRect(6240, 3360, 2535, 375), recallFont);
    recalledLapCaption = makeLabel(this, u"recalledLapCaption"_s, u"LAP"_s,
                                   twipsRect(5160, 3360, 735, 375), recallFont);
    recalledSplitCaption = makeLabel(this, u"recalledSplitCaption"_s, u"SPLIIT"_s,
                                     twipsRect(5160, 3000, 1020, 360), recallFont);
    lapStepper =
        place(new platform::ScrollBar(this), u"lapStepper"_s, twipsRect(4485, 3180, 615, 420));
    lapStepper->setMin(-1);
    lapStepper->setMax(1);
    lapStepper->setValueChecked(0);

    tickTimer = new platform::Timer(this);
    tickTimer->setObjectName(u"tickTimer"_s);
    tickTimer->setInterval(1);
    clockTimer = new platform::Timer(this);
    clockTimer->setObjectName(u"clockTimer"_s);
    clockTimer->setInterval(1);
    clockTimer->setEnabled(true);

    // Tab sequence; labels take no focus.
    const QList<QWidget*> tabOrder = {startButton,
                                      lapReadout,
                                      resetButton,
                                      lapButton,
                                      stopButton,
                                      lapList,
                                      splitReadout,
                                      copyButton,
                                      copyAllButton,
                                      saveButton,
                                      saveAllButton,
                                      clockReadout,
                                      showSplitOption->widget(),
                                      showLapOption->widget(),
                                      deleteButton,
                                      deleteAllButton,
                                      useTimerOption->widget(),
                                      playSoundOption->widget(),
                                      aboutButton,
                                      searchBox,
                                      searchButton,
                                      recalledSplit,
                                      recalledLap,
                                      lapStepper};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    lapStepper->setFocusPolicy(Qt::StrongFocus); // a scroll bar takes no focus by default

    // Names for assistive technology; buttons and check boxes speak their captions, the
    // read-outs the time they show, described by what that time is.
    splitReadout->setAccessibleDescription(u"スプリット時間"_s);
    lapReadout->setAccessibleDescription(u"ラップ時間"_s);
    clockReadout->setAccessibleDescription(u"現在時刻"_s);
    recalledSplit->setAccessibleDescription(u"記録したスプリット時間"_s);
    recalledLap->setAccessibleDescription(u"記録したラップ時間"_s);
    lapList->setAccessibleName(u"ラップ一覧"_s);
    lapStepper->setAccessibleName(u"ラップ選択"_s);
    searchBox->setAccessibleName(u"検索するラップ番号"_s);
    // A running time is told at most once a second; the recall boxes change on request.
    for (platform::PictureBox* readout : {splitReadout, lapReadout, clockReadout})
        readout->setAnnounceInterval(1000);
    // Each read-out is labelled by its caption (a relation Orca speaks before a label's text).
    // None of these captions has an access key, so a buddy adds no key.
    splitCaption->setBuddy(splitReadout);
    lapCaption->setBuddy(lapReadout);
    clockCaption->setBuddy(clockReadout);
    recalledSplitCaption->setBuddy(recalledSplit);
    recalledLapCaption->setBuddy(recalledLap);

    startButton->makeDefault();
    startButton->setFocus(Qt::OtherFocusReason);

    // Centred on the screen it opens on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect screenRect = screen->availableGeometry();
        move(screenRect.center() - QPoint(width() / 2, height() / 2));
    }
}

void MainWindow::buildLapMenu() {
    lapListMenu = new QMenu(lapList);
    lapListMenu->setObjectName(u"lapListMenu"_s);
    saveCsvAction = lapListMenu->addAction(u"CSVで保存..."_s);
    saveCsvAction->setObjectName(u"saveCsvAction"_s);
    copyForSheetAction = lapListMenu->addAction(u"表計算用にコピー"_s);
    copyForSheetAction->setObjectName(u"copyForSheetAction"_s);
    lapListMenu->addSeparator();
    undoAction = lapListMenu->addAction(u"元に戻す"_s);
    undoAction->setObjectName(u"undoAction"_s);
    undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoAction = lapListMenu->addAction(u"やり直し"_s);
    redoAction->setObjectName(u"redoAction"_s);
    redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // The shortcuts work anywhere in the window (the search box keeps its own undo).
    for (QAction* act : {undoAction, redoAction}) {
        act->setShortcutContext(Qt::WindowShortcut);
        act->setShortcutVisibleInContextMenu(true);
        addAction(act);
    }
    updateUndoActions();
    saveWorkbookAction = new QAction(u"表計算ファイルで保存..."_s, lapListMenu);
    saveWorkbookAction->setObjectName(u"saveWorkbookAction"_s);
    lapListMenu->insertAction(copyForSheetAction, saveWorkbookAction);
    lapListMenu->addSeparator();
    historyAction = lapListMenu->addAction(u"履歴..."_s);
    historyAction->setObjectName(u"historyAction"_s);
    historyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    historyAction->setShortcutContext(Qt::WindowShortcut);
    historyAction->setShortcutVisibleInContextMenu(true);
    addAction(historyAction);
}

void MainWindow::wireEvents() {
    using platform::CheckBox;
    using platform::CommandButton;
    connect(startButton, &CommandButton::triggered, this, &MainWindow::onStartClicked);
    connect(stopButton, &CommandButton::triggered, this, &MainWindow::onStopClicked);
    connect(resetButton, &CommandButton::triggered, this, &MainWindow::onResetClicked);
    connect(lapButton, &CommandButton::triggered, this, &MainWindow::onLapClicked);
    connect(tickTimer, &platform::Timer::timeout, this, &MainWindow::onTickTimer);
    connect(clockTimer, &platform::Timer::timeout, this, &MainWindow::onClockTimer);
    connect(lapList, &platform::ListBox::entryChosen, this, &MainWindow::onLapChosen);
    connect(lapStepper, &platform::ScrollBar::changed, this, &MainWindow::onLapStepperChanged);
    connect(searchButton, &CommandButton::triggered, this, &MainWindow::onSearchClicked);
    connect(searchBox, &platform::TextBox::focusEntered, this, &MainWindow::onSearchBoxFocusIn);
    connect(searchBox, &platform::TextBox::focusLeft, this, &MainWindow::onSearchBoxFocusOut);
    connect(deleteButton, &CommandButton::triggered, this, &MainWindow::onDeleteClicked);
    connect(deleteAllButton, &CommandButton::triggered, this, &MainWindow::onDeleteAllClicked);
    connect(copyButton, &CommandButton::triggered, this, &MainWindow::onCopyClicked);
    connect(copyAllButton, &CommandButton::triggered, this, &MainWindow::onCopyAllClicked);
    connect(saveButton, &CommandButton::triggered, this, &MainWindow::onSaveClicked);
    connect(saveAllButton, &CommandButton::triggered, this, &MainWindow::onSaveAllClicked);
    connect(showSplitOption, &CheckBox::valueChanged, this, &MainWindow::onShowSplitClicked);
    connect(showLapOption, &CheckBox::valueChanged, this, &MainWindow::onShowLapClicked);
    connect(aboutButton, &CommandButton::triggered, this, &MainWindow::onAboutClicked);
    connect(lapList, &platform::ListBox::menuRequested, this, &MainWindow::onLapListMenuRequested);
    // Queued: a menu item triggered through assistive technology returns to its caller
    // before the handler runs (a dialog or message box would hold the caller until it closes).
    connect(saveCsvAction, &QAction::triggered, this, &MainWindow::onSaveCsvTriggered,
            Qt::QueuedConnection);
    connect(saveWorkbookAction, &QAction::triggered, this, &MainWindow::onSaveWorkbookTriggered,
            Qt::QueuedConnection);
    connect(copyForSheetAction, &QAction::triggered, this, &MainWindow::onCopyForSheetTriggered,
            Qt::QueuedConnection);
    connect(undoAction, &QAction::triggered, this, &MainWindow::onUndoTriggered);
    connect(redoAction, &QAction::triggered, this, &MainWindow::onRedoTriggered);
    connect(historyAction, &QAction::triggered, this, &MainWindow::onHistoryTriggered,
            Qt::QueuedConnection);
    connect(m_pump.get(), &platform::EventPump::exposed, this, &MainWindow::onExposed);
    connect(m_pump.get(), &platform::EventPump::unexposed, clockTimer, &platform::Timer::wake);
    connect(useTimerOption, &platform::CheckBox::valueChanged, clockTimer, &platform::Timer::wake);
}

// ---- Start-up and exit ----------------------------------------------------------------

void MainWindow::restoreAtStart() {
    // The model starts stopped, both channels at ZERO_TEXT.
    splitReadout->print(splitChannel().text);
    lapReadout->print(lapChannel().text);

    m_settingsPath = settings::settingsFilePath(m_services.paths.programFolder(),
                                                m_services.paths.userConfigFolder(),
                                                m_services.paths.installed());
    // Every failure on the way takes the failure path: the defaults, and no message.
    const auto failure = [this] {
        showSplitOption->setValue(1);
        showLapOption->setValue(1);
        applySplitOption();
        applyLapOption();
    };
    const std::optional<QByteArray> fileBytes = settings::readSettingsFile(m_settingsPath);
    m_settingsAtStart = fileBytes ? settings::completeSettings(*fileBytes) : std::nullopt;
    if (!fileBytes)
        return failure();
    // All four fields are read before any is converted.
    const settings::SettingsRead read = settings::parseSettings(*fileBytes);
    if (read.fields.size() < settings::SETTINGS_FIELDS)
        return failure();
    if (!read.values[0])
        return failure();
    showSplitOption->setValue(*read.values[0]);
    if (!read.values[1])
        return failure();
    showLapOption->setValue(*read.values[1]);
    if (!read.values[2])
        return failure();
    useTimerOption->setValue(*read.values[2]);
    applySplitOption();
    applyLapOption();
    if (!read.values[3])
        return failure();
    playSoundOption->setValue(*read.values[3]);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    endProgram();
}

void MainWindow::endProgram() {
    if (m_ended)
        return;
    saveSettings();
    // A close that someone chose: the next start begins afresh, unless the history still
    // lacks a run (then the record holds it).
    if (endRunInHistory())
        m_record.remove();
    m_record.release();
    endSession();
}

void MainWindow::endKeepingRecord() {
    if (m_ended)
        return;
    saveSettings();
    // Nobody chose to end the run: it waits in its record for the next start (and goes to
    // the history when it is not taken back), with the runs the history still lacks.
    m_historyWriter->flush(HISTORY_END_WAIT_MS);
    writeRunRecord();
    m_record.flush();
    m_record.release();
    endSession();
}

void MainWindow::endSession() {
    m_ended = true;
    tickTimer->setEnabled(false);
    clockTimer->setEnabled(false);
    m_pump->interrupt();
    m_services.programEnd.endProgram();
}

void MainWindow::saveSettings() {
    if (!writeSettings())
        m_services.messages.show(this, u"データを保存できませんでした"_s,
                                 platform::MessageIcon::Critical);
}

bool MainWindow::writeSettings() {
    // Another copy may have written its own changes since this one started: only this copy's
    // go on top of the file as it is now.
    return settings::saveChangedSettings(m_settingsPath, *m_settingsAtStart, optionsInForce());
}

void MainWindow::endWithoutDisplay() {
    if (m_ended)
        return;
    m_ended = true;
    // Nothing can be shown any more: a failed write is told in the log only. The run keeps
    // its record, and the clipboard went with the display.
    writeSettings();
    m_record.release();
}

void MainWindow::saveForSessionEnd() {
    if (!m_ended)
        writeSettings();
}

settings::OptionValues MainWindow::optionsInForce() const {
    return {showSplitOption->value(), showLapOption->value(), useTimerOption->value(),
            playSoundOption->value()};
}

// ---- Run record -----------------------------------------------------------------------

void MainWindow::openRunRecord() {
    // Without a record of its own (every number held by another copy or left to offer, a
    // folder that takes no file) this copy still offers what killed copies left: reading
    // needs no space. A left record is never this copy's own until it is restored, so one
    // kept for later is not written over.
    m_record.claim(m_settingsPath);
    m_record.setReport(
        this, [this](bool written, const QString& reason) { runRecordWritten(written, reason); });
    // A killed write of data.ini left this; a minute old, it is nobody's write in progress.
    platform::removeLeftTemporaries(m_settingsPath, 60 * 1000);
    bool wasRestored = false;
    // One question per record, until one is taken: the window holds one run, and the
    // records after it are offered at the next start.
    const QList<int> leftNumbers = m_record.takeLeftRecords();
    for (const int number : leftNumbers) {
        const record::RecordRead read = m_record.readNumber(number);
        if (read.outcome == record::ReadOutcome::None)
            continue;
        run::RunModel restored;
        if (read.outcome == record::ReadOutcome::Bad || !restored.readFrom(read.rec)) {
            // Kept for whoever wants to look at it, and not offered again.
            m_record.moveAsideNumber(number);
            m_services.messages.show(this, u"前回の記録を読み込めませんでした。"_s,
                                     platform::MessageIcon::Warning);
            continue;
        }
        // Its number is free again: the lowest free one is this copy's.
        const auto freeNumber = [this, number] {
            if (m_record.removeNumber(number) &&
                (!m_record.claimed() || number < m_record.number()))
                m_record.moveTo(number);
        };
        // A close left only runs the history lacked: nothing to ask about.
        if (!read.rec.running && read.rec.split.elapsedMs == 0 && read.rec.lap.elapsedMs == 0 &&
            read.rec.lapCount == 0 && read.rec.entries.isEmpty() && read.rec.undo.isEmpty() &&
            read.rec.redo.isEmpty()) {
            keepUnkeptRuns(read.rec);
            freeNumber();
            continue;
        }
        QString question = u"前回の計測は正常に終了しませんでした。\r\n記録を復元しますか?"_s;
        const record::Moment now{m_services.clock.tick(),
                                 m_services.clock.wallClock().toMSecsSinceEpoch(),
                                 m_services.bootInfo.bootId()};
        const record::RestoredRun atQuestion = record::restoreRun(read.rec, now);
        if (atQuestion.clockBack)
            question +=
                u"\r\n(時計が記録の時刻より前に戻っているため、停止した状態で復元します。)"_s;
        // The run as it was when the record was written: what いいえ sends to the history.
        run::RunModel ended = restored;
        const qint64 writtenTick = read.rec.writtenTick;
        ended.restoreRun(
            record::restoreRun(read.rec, {writtenTick, read.rec.writtenWallMs, read.rec.bootId}),
            writtenTick);
        const bool keepOnNo = history::isWorthKeeping(ended, writtenTick);
        if (keepOnNo)
            question +=
                u"\r\n「いいえ」を選ぶと、この計測 (ラップ %1 個、%2) を履歴に保存します。"_s
                    .arg(ended.listedLaps().size())
                    .arg(read.rec.running ? u"計測中"_s : u"停止中"_s);
        // Several records would ask the same question: each says which it is.
        if (leftNumbers.size() > 1)
            question += u"\r\n\r\n"_s + record::recordSummary(read.rec, atQuestion,
                                                              int(leftNumbers.indexOf(number)) + 1,
                                                              int(leftNumbers.size()));
        const platform::Answer answer =
            m_services.messages.ask(this, question, platform::DefaultAnswer::Yes);
        if (answer == platform::Answer::No) {
            if (keepOnNo)
                m_historyWriter->keep(
                    history::makeKeptRun(ended, writtenTick, history::recordedStart(read.rec),
                                         QDateTime::fromMSecsSinceEpoch(read.rec.writtenWallMs)));
            keepUnkeptRuns(read.rec);
            freeNumber();
        } else if (answer == platform::Answer::Yes) {
            m_record.adopt(number);
            restoreRunRecord(read.rec, restored);
            wasRestored = true;
            break;
        }
        // Closed without an answer: the record waits for the next start.
    }
    m_record.releaseLeft();
    // Runs a record handed to the history: landed before the window shows, the record has
    // nothing left to keep for them.
    if (!m_historyWriter->unkept().isEmpty())
        m_historyWriter->flush(HISTORY_END_WAIT_MS);
    if (!m_record.claimed())
        tellRunRecordUnkept();
    else if (wasRestored || !m_historyWriter->unkept().isEmpty())
        writeRunRecord();
}

void MainWindow::restoreRunRecord(const record::RunRecord& rec, const run::RunModel& restored) {
    m_runKeeper->setStart(history::recordedStart(rec));
    keepUnkeptRuns(rec);
    m_runKeeper->restoreFrom(rec);
    // The time of the answer, not of the question: the run went on while it was open.
    const qint64 tick = m_services.clock.tick();
    const record::RestoredRun run =
        record::restoreRun(rec, {tick, m_services.clock.wallClock().toMSecsSinceEpoch(),
                                 m_services.bootInfo.bootId()});
    m_run = restored;
    listModelLaps();
    lapStepper->setMax(rec.scrollMax);
    lapStepper->setValueChecked(rec.scrollValue);
    lapList->setSelectedIndex(rec.selected);
    showRecall(m_run.recallLap());

    m_run.restoreRun(run, tick);
    m_commandTime.restored(tick);
    showStoppedTimes();
    if (!run.running)
        return;
    stopButton->makeDefault();
    stopButton->setFocus(Qt::OtherFocusReason); // where Start leaves a run, not on Start
    emit runRestored();
    tickTimer->setEnabled(true);
    // The update loop runs inside a handler, as Start's does: the first one after start-up.
    // A timer, not a posted call: posted events wait while a posted call's handler runs.
    QTimer::singleShot(1, Qt::PreciseTimer, this, &MainWindow::goOnRunning);
}

void MainWindow::goOnRunning() {
    if (m_ended || !m_run.isRunning() || m_loopDepth > 0)
        return;
    clockTimer->wake();
    runUpdateLoop();
}

record::RunRecord MainWindow::makeRunRecord(bool withUnkept) {
    record::RunRecord rec;
    // The latest tick the window took: that of the command now being recorded.
    rec.writtenTick = m_commandTime.floorTick();
    rec.bootId = m_services.bootInfo.bootId();
    rec.writtenWallMs = m_services.clock.wallClock().toMSecsSinceEpoch();
    m_run.writeTo(rec); // the laps, the run's state and its channels
    rec.selected = lapList->selectedIndex();
    rec.scrollMax = lapStepper->maximum();
    rec.scrollValue = lapStepper->value();
    history::recordStart(rec, m_runKeeper->start());
    m_runKeeper->recordTo(rec);
    if (withUnkept)
        rec.unkept = history::toUnkeptRecords(m_historyWriter->unkept());
    return rec;
}

void MainWindow::writeRunRecord() {
    updateUndoActions(); // every change to the lap log ends here
    m_runKeeper->forgetRedo(m_run);
    feedHistoryWindow();
    if (m_recordHold > 0 || m_ended || !m_record.claimed())
        return;
    // Stopped at zero with an empty list, nothing to undo and every run in the history there
    // is nothing to lose.
    if (m_run.stopwatch().isAtZero() && lapList->entryCount() == 0 && !m_run.canUndo() &&
        m_historyWriter->unkept().isEmpty()) {
        m_record.removeLater();
    } else {
        // The runs on their way to the history (one of 255 laps after a Reset) are copied
        // into the record on its own thread.
        m_record.writeLater(makeRunRecord(false),
                            [unkept = m_historyWriter->unkept()](record::RunRecord& rec) {
                                rec.unkept = history::toUnkeptRecords(unkept);
                            });
    }
}

void MainWindow::runRecordWritten(bool written, const QString& reason) {
    if (m_ended)
        return;
    // A failure never stops the stopwatch and is told once; a success ends it. Outcomes
    // come from the writer in the order of the commands.
    if (written) {
        if (m_recordFailTold)
            setAccessibleDescription(QString());
        m_recordFailTold = false;
        return;
    }
    if (m_recordFailTold)
        return;
    qCWarning(platform::lcFiles).nospace().noquote()
        << "Cannot write the run record " << m_record.path() << ": " << reason;
    tellRunRecordUnkept();
}

void MainWindow::tellRunRecordUnkept() {
    m_recordFailTold = true;
    const QString text = u"計測の記録を保存できません。"_s;
    setAccessibleDescription(text);
    // A trouble found while the window is built waits for what main connects afterwards.
    if (m_built)
        emit runRecordTrouble(text);
    else
        QMetaObject::invokeMethod(
            this, [this, text] { emit runRecordTrouble(text); }, Qt::QueuedConnection);
}

// ---- Run control ----------------------------------------------------------------------

void MainWindow::playCommandSound() {
    if (playSoundOption->value() == 1)
        m_services.sound.play(m_services.paths.soundFile());
}

void MainWindow::watchLoopForInputTimes() {
    // What the input stamps are trusted back to: the loop's waits and the process's stops.
    platform::countProcessContinues();
    m_commandTime.watchContinues(&platform::processContinues);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { m_commandTime.loopWaits(m_services.clock.tick()); });
    // An accessible action's press, carried out later, keeps the tick of the action.
    setArrivalClock([this] { return m_services.clock.tick(); });
}

qint64 MainWindow::commandTick(platform::CommandButton* button) {
    const quint64 rawStamp = button->takeInputStamp();
    return m_commandTime.take(rawStamp, button->takeInputTick());
}

void MainWindow::onStartClicked() {
    const qint64 tick = commandTick(startButton);
    playCommandSound();
    stopButton->makeDefault();
    m_runKeeper->starting(m_run, m_services.clock.wallClock());
    if (!m_run.start(tick))
        return; // a Start during a run changes nothing else
    tickTimer->setEnabled(true);
    clockTimer->wake(); // the clock timer applies the tick timer's rule from its next frame on
    writeRunRecord();
    emit runStarted();
    runUpdateLoop();
}

void MainWindow::onStopClicked() {
    // The read-outs freeze at the pass of the press; no later pass changes them.
    const qint64 tick = commandTick(stopButton);
    if (m_run.isRunning())
        updatePass(tick);
    playCommandSound();
    startButton->makeDefault();
    tickTimer->setEnabled(false);
    const bool wasRunning = m_run.stop();
    m_pump->interrupt(); // a hidden window's pump waits for no frame: the loop ends now
    writeRunRecord();
    if (wasRunning)
        emit runStopped();
}

void MainWindow::onResetClicked() {
    const qint64 tick = commandTick(resetButton);
    // What the reset throws away, at its own tick, for its undo; the run it ends goes to the
    // history.
    m_runKeeper->resetting(m_run, tick, m_services.clock.wallClock());
    m_run.resetRun(lapList->selectedIndex(), tick);
    splitReadout->clear();
    lapReadout->clear();
    splitReadout->print(ZERO);
    lapReadout->print(ZERO);
    ++m_recordHold; // one record, once the reset is complete
    onDeleteAllClicked();
    --m_recordHold;
    writeRunRecord();
    emit resetDone();
}

void MainWindow::onLapClicked() {
    // The mark's own pass: what it records, and where the next lap begins.
    const qint64 tick = commandTick(lapButton);
    if (m_run.isRunning())
        updatePass(tick);
    playCommandSound();
    if (m_run.isRunning() && m_run.canRecord()) {
        recordLap();
        writeRunRecord();
    }
}

// ---- Commands from outside the window ------------------------------------------------

void MainWindow::press(remote::Command command, qint64 arrivalTick) {
    switch (remote::buttonCommand(command, m_run.isRunning())) {
    case remote::Command::Start:
    case remote::Command::Toggle: // never returned: Toggle is Start or Stop
        return startButton->pressAt(arrivalTick);
    case remote::Command::Stop:
        return stopButton->pressAt(arrivalTick);
    case remote::Command::Lap:
        return lapButton->pressAt(arrivalTick);
    case remote::Command::Reset:
        return resetButton->pressAt(arrivalTick);
    }
}

remote::Snapshot MainWindow::now() {
    // While running, the time since the latest pass counts too.
    const qint64 tick = m_services.clock.tick();
    const run::Stopwatch& sw = m_run.stopwatch();
    return {sw.isRunning(), sw.splitElapsedAt(tick), sw.lapElapsedAt(tick), m_run.lapCount()};
}

QList<remote::LapRow> MainWindow::laps() {
    QList<remote::LapRow> rows;
    for (const int lap : m_run.listedLaps()) {
        const laps::LapTimes& lapTimes = m_run.times(lap);
        rows.append({lap, lapTimes.splitMs.value_or(-1), lapTimes.lapMs.value_or(-1),
                     m_run.texts().entry[size_t(lap)]});
    }
    return rows;
}

// ---- Update drivers -------------------------------------------------------------------

void MainWindow::runUpdateLoop() {
    ++m_loopDepth;
    while (m_run.isRunning() && !m_ended) {
        m_pump->run();
        // A Stop handled in the pump has made the last pass of the run.
        if (m_ended || !m_run.isRunning())
            break;
        framePass();
    }
    --m_loopDepth;
    // The last pass showed the final times: they are told now, not at the end of the
    // announce interval.
    splitReadout->announceNow();
    lapReadout->announceNow();
}

void MainWindow::updatePass() {
    updatePass(m_services.clock.tick());
}

void MainWindow::updatePass(qint64 tick) {
    ++m_passes;
    m_commandTime.passed(tick);
    m_run.pass(tick);
    if (showSplitOption->value() == 1) {
        splitReadout->clear();
        splitReadout->print(splitChannel().text);
    }
    if (showLapOption->value() == 1) {
        lapReadout->clear();
        lapReadout->print(lapChannel().text);
    }
}

void MainWindow::framePass() {
    const qint64 frame = platform::FrameTicker::instance().frame();
    if (frame == m_passFrame && !platform::EventPump::spinning())
        return;
    m_passFrame = frame;
    updatePass();
}

void MainWindow::onExposed() {
    if (m_run.isRunning()) {
        m_passFrame = platform::FrameTicker::instance().frame();
        updatePass();
    }
    clockTimer->wake();
    onClockTimer();
    // The expose shows the backing store as it is: the new times go into it first.
    platform::PictureBox::paintPending();
}

void MainWindow::onTickTimer() {
    framePass();
}

void MainWindow::onClockTimer() {
    // The shown time of day changes once a second; between two changes only the tick
    // timer's rule needs applying (reading the time of day costs a time-zone look-up).
    const qint64 tick = m_services.clock.tick();
    const bool unseen = m_pump->unseen();
    if (unseen) {
        // Nothing can be seen and no pass runs: only the rule, once a second, and the
        // read-out when the window is exposed again.
        tickTimer->setEnabled(false);
        const int titleMs = showRunInTitle();
        // Stopped, not even the title changes: no wake-up until a Start or an expose.
        if (!m_run.isRunning() && m_pump->hiddenSinceSeen())
            clockTimer->rest();
        else
            clockTimer->sleepFor(titleMs);
        return;
    }
    showRunInTitle();
    if (tick >= m_clockDueTick || tick < m_clockSetTick) {
        const QTime timeNow = m_services.clock.timeOfDay();
        clockReadout->clear();
        clockReadout->print(QLocale::system().toString(timeNow, m_timeFormat));
        m_clockSetTick = tick;
        m_clockDueTick = tick + (1000 - timeNow.msec());
    }
    tickTimer->setEnabled(m_run.isRunning() && useTimerOption->value() == 1);
    // Until the next second nothing the rule reads changes unannounced: a Start, the
    // option and the window's hiding wake the timer at once. Running, a frame each
    // would cost a wake-up, a timer and this handler per frame for nothing.
    clockTimer->sleepFor(int(m_clockDueTick - tick));
}

int MainWindow::showRunInTitle() {
    // Minimized and running, the task bar shows the split to the second; the wake-up stays
    // one a second, moved to when that second changes.
    if (m_run.isRunning() && isMinimized()) {
        const qint64 split = now().splitMs;
        setWindowTitle(engine::runningTitle(split, m_seedTitle));
        return int(1000 - split % 1000);
    }
    if (windowTitle() != m_seedTitle)
        setWindowTitle(m_seedTitle);
    return 1000;
}

// ---- Lap log --------------------------------------------------------------------------

void MainWindow::recordLap() {
    // The wall clock at the mark's own tick, not at the moment this line runs.
    const QDateTime wall = platform::wallClockAt(m_services.clock, m_run.stopwatch().passTick());
    // The times of the mark's own pass; the next lap runs from it.
    const int n = m_run.markLap(wall, showSplitOption->value(), showLapOption->value());
    const QString& entry = m_run.texts().entry[size_t(n)];
    lapList->appendEntry(entry, n);
    // After a deletion the list is shorter than the lap count: the new entry is the last.
    const int position = lapList->entryCount() - 1;
    lapList->setSelectedIndex(position);
    showLapMarks();
    showRecall(n);
    lapStepper->setMax(lapList->selectedIndex());
    lapStepper->setValueChecked(lapList->selectedIndex());
    splitReadout->announceNow();
    lapReadout->announceNow();
    emit lapRecorded(n, entry);
}

void MainWindow::showRecall(int lap) {
    // The upper box sits beside "SPLIIT", the lower one beside "LAP".
    m_run.setRecallLap(lap);
    recalledSplit->clear();
    recalledLap->clear();
    if (m_run.recallLap() == 0)
        return;
    recalledSplit->print(m_run.recallSplitText());
    recalledLap->print(m_run.recallLapText());
}

void MainWindow::onLapChosen() {
    const int index = lapList->selectedIndex();
    if (index < 0) {
        showRecall(0);
        return;
    }
    // Each entry keeps its lap number, so recall stays right after a deletion.
    const int lap = lapList->itemData(index);
    if (lap >= 1 && lap <= laps::MAX_LAPS)
        showRecall(lap);
    lapStepper->setValueChecked(index); // refused above the maximum; that is fine
}

void MainWindow::onLapStepperChanged() {
    if (lapStepper->value() == -1)
        return;
    lapList->setSelectedIndex(lapStepper->value()); // refused past the last entry
}

void MainWindow::onSearchClicked() {
    const std::optional<int> target = laps::searchIndex(searchBox->text());
    if (target && *target == -1) {
        // 0 removes the selection and empties the recall boxes, also when nothing was
        // selected (then the list emits no entryChosen).
        lapList->setSelectedIndex(-1);
        showRecall(0);
        return;
    }
    if (target) {
        // Search k selects the entry of lap k, wherever deletions moved it.
        for (int i = 0; i < lapList->entryCount(); ++i) {
            if (lapList->itemData(i) == *target + 1) {
                lapList->setSelectedIndex(i);
                return;
            }
        }
    }
    m_services.messages.show(this, u"番号が見つかりません。\r\nまたは入力が不正です。"_s,
                             platform::MessageIcon::Warning);
}

void MainWindow::onSearchBoxFocusIn() {
    searchButton->makeDefault();
}

void MainWindow::onSearchBoxFocusOut() {
    if (!m_run.isRunning())
        startButton->makeDefault();
    else
        stopButton->makeDefault();
}

void MainWindow::onDeleteClicked() {
    const int index = lapList->selectedIndex();
    if (lapList->removeEntry(index)) {
        m_run.removeListed(index);
        showLapMarks();
    }
    writeRunRecord();
}

void MainWindow::onDeleteAllClicked() {
    const int selected = lapList->selectedIndex();
    lapList->clearEntries();
    m_run.deleteAll(selected);
    writeRunRecord();
}

void MainWindow::showLapMarks() {
    // Not by colour alone: a solid frame and 速 for the fastest, a dashed one and 遅 for the
    // slowest.
    static const platform::ListBox::ItemMark FASTEST = {
        u"速"_s, QColor(0, 115, 55), QColor(214, 240, 221), Qt::SolidLine, u"最速のラップ"_s};
    static const platform::ListBox::ItemMark SLOWEST = {
        u"遅"_s, QColor(200, 55, 20), QColor(255, 226, 210), Qt::DashLine, u"最遅のラップ"_s};
    const laps::LapMarks marks = m_run.marks();
    for (int i = 0; i < lapList->entryCount(); ++i) {
        if (i == marks.fastest)
            lapList->setItemMark(i, FASTEST);
        else if (i == marks.slowest)
            lapList->setItemMark(i, SLOWEST);
        else
            lapList->setItemMark(i, {});
    }
}

// ---- Export ---------------------------------------------------------------------------

QStringList MainWindow::walkEntries() {
    // The selection walks through every entry, so the recall boxes end on the last one.
    const int count = lapList->entryCount();
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        lapList->setSelectedIndex(i);
        entries.append(lapList->selectedText());
    }
    return entries;
}

void MainWindow::onCopyClicked() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(lapList->selectedText());
}

void MainWindow::onCopyAllClicked() {
    const QString text = laps::copyAllText(walkEntries());
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void MainWindow::onSaveClicked() {
    saveEntries(false);
}

void MainWindow::onSaveAllClicked() {
    saveEntries(true);
}

void MainWindow::saveEntries(bool all) {
    saveThroughDialog({
        all ? u"全部保存"_s : u"一部保存"_s,
        u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt|All Files (*.*)|*.*"_s,
        QString(),
        laps::withTxtExtension,
        [this, all] {
            return all ? laps::saveAllFileBytes(walkEntries())
                       : laps::saveOneFileBytes(lapList->selectedText());
        },
        [](const QString&, const QString&) { return u"ファイルを保存できませんでした"_s; },
    });
}

void MainWindow::saveThroughDialog(const SaveRequest& request) {
    QWidget* const owner = request.owner ? request.owner : this;
    const auto failure = [this, owner, &request](const QString& targetText, const QString& reason) {
        m_services.messages.show(owner, request.failureText(targetText, reason),
                                 platform::MessageIcon::Information);
    };
    const QString current = m_services.paths.currentDirectory();
    QString path;
    {
        dialogs::CommonDialog saveDialog(m_services.fileDialog, current);
        saveDialog.setOwner(owner);
        saveDialog.setDialogTitle(request.title);
        saveDialog.setFilter(request.filter);
        saveDialog.setFilterIndex(1);
        saveDialog.setFlags(SAVE_FLAGS);
        saveDialog.setInitDir(current);
        if (!request.defaultExt.isEmpty())
            saveDialog.setDefaultExt(request.defaultExt);
        saveDialog.setCancelError(true);
        saveDialog.showSave();
        if (saveDialog.cancelButton())
            return;
        path = saveDialog.fileName();
    }
    if (path.isEmpty())
        return failure(QString(), u"ファイル名がありません"_s);
    const QString targetText = request.targetFn(path);
    // The dialog asked about the name it returned; a name with an extension added is new to it.
    if (targetText != path && QFileInfo::exists(targetText)) {
        const QString question =
            u"%1 は既に存在します。\r\n置き換えますか?"_s.arg(QFileInfo(targetText).fileName());
        if (!m_services.messages.askYesNo(owner, question))
            return;
    }
    QString reason;
    std::optional<QByteArray> content;
    if (request.makeContent)
        content = request.makeContent(reason);
    else
        content = request.contentFn();
    if (!content || !platform::writeFileAtomically(targetText, *content, &reason)) {
        qCWarning(platform::lcFiles).nospace().noquote()
            << "Cannot write " << targetText << ": " << reason;
        failure(targetText, reason);
    }
}

void MainWindow::onLapListMenuRequested(const QPoint& globalPos) {
    lapListMenu->exec(globalPos);
}

namespace {

QString tableFileFailureText(const QString& targetText, const QString& reason) {
    const QString fileText =
        targetText.isEmpty() ? u"ファイル"_s : QDir::toNativeSeparators(targetText);
    return u"%1を保存できませんでした: %2"_s.arg(fileText, reason);
}

} // namespace

void MainWindow::onSaveCsvTriggered() {
    saveCsvThroughDialog([this] { return m_run.csvBytes(); }, this);
}

void MainWindow::onCopyForSheetTriggered() {
    const QString text = m_run.sheetText();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void MainWindow::onSaveWorkbookTriggered() {
    saveThroughDialog({
        u"表計算ファイル保存"_s,
        u"Excel ブック (*.xlsx)|*.xlsx|All Files (*)|*"_s,
        u"xlsx"_s,
        laps::withXlsxExtension,
        {},
        tableFileFailureText,
        [this](QString& reason) {
            return laps::lapWorkbookBytes(m_run.timesTable(), m_run.listedLaps(), &reason);
        },
    });
}

// ---- Options --------------------------------------------------------------------------

void MainWindow::onShowSplitClicked() {
    applySplitOption();
}

void MainWindow::onShowLapClicked() {
    applyLapOption();
}

void MainWindow::applySplitOption() {
    applyShowOption(showSplitOption, showLapOption, splitReadout, splitChannel().text);
}

void MainWindow::applyLapOption() {
    applyShowOption(showLapOption, showSplitOption, lapReadout, lapChannel().text);
}

void MainWindow::applyShowOption(platform::CheckBox* own, platform::CheckBox* other,
                                 platform::PictureBox* readout, const QString& text) {
    // One of the two read-outs always stays shown: turning off the last one turns the other
    // on, and its own handler shows it.
    if (other->value() == 0 && own->value() == 0) {
        readout->clear();
        other->setValue(1);
        return;
    }
    // Printed where the print position stands, without clearing first.
    if (own->value() != 0)
        readout->print(text);
    else
        readout->clear();
}

void MainWindow::onAboutClicked() {
    about::AboutDialog aboutDialog(this, m_services.urlOpener);
    aboutDialog.showModal();
}

// ---- Undo -----------------------------------------------------------------------------

void MainWindow::onUndoTriggered() {
    applyUndo(m_run.undo(), false);
}

void MainWindow::onRedoTriggered() {
    applyUndo(m_run.redo(), true);
}

void MainWindow::applyUndo(const run::RunModel::UndoResult& result, bool redo) {
    using Outcome = run::RunModel::Outcome;
    if (result.outcome == Outcome::Nothing)
        return;
    if (result.outcome == Outcome::TooManyLaps) {
        // After the caller has returned: an undo from assistive technology is not held
        // until the message box closes.
        QTimer::singleShot(0, this, [this] {
            m_services.messages.show(this, u"元に戻せません。ラップが 255 個を超えます。"_s,
                                     platform::MessageIcon::Information);
        });
        return;
    }
    // The time a Reset threw away, given back (or taken again) by the model: a running run
    // goes on from its true elapsed time.
    if (m_run.isRunning())
        updatePass(m_commandTime.now());
    else if (result.splitShiftMs != 0 || result.lapShiftMs != 0)
        showStoppedTimes();

    const int recall = m_run.recallLap();
    lapList->clearEntries();
    listModelLaps();
    if (lapList->entryCount() > 0)
        lapStepper->setMax(lapList->entryCount() - 1);
    // A selected entry shows its own times; with none the boxes show what they showed.
    if (result.selected >= 0)
        lapList->setSelectedIndex(result.selected);
    else
        showRecall(recall);
    if (result.command == record::UndoCommand::Reset) {
        if (redo)
            m_runKeeper->resetRedone();
        else
            m_runKeeper->resetUndone();
    }
    writeRunRecord();

    emit undoApplied(run::undoText(result.command, redo));
}

void MainWindow::updateUndoActions() {
    undoAction->setEnabled(m_run.canUndo());
    redoAction->setEnabled(m_run.canRedo());
}

void MainWindow::listModelLaps() {
    for (const int lap : m_run.listedLaps())
        lapList->appendEntry(m_run.texts().entry[size_t(lap)], lap);
    showLapMarks();
}

void MainWindow::showStoppedTimes() {
    splitReadout->clear();
    if (showSplitOption->value() != 0)
        splitReadout->print(splitChannel().text);
    lapReadout->clear();
    if (showLapOption->value() != 0)
        lapReadout->print(lapChannel().text);
}

// ---- History of runs ------------------------------------------------------------------

void MainWindow::openHistory() {
    m_historyWriter =
        std::make_unique<history::HistoryWriter>(history::historyFilePath(m_settingsPath));
    m_runKeeper = std::make_unique<history::RunKeeper>(*m_historyWriter);
    connect(m_historyWriter.get(), &history::HistoryWriter::trouble, this,
            &MainWindow::tellHistoryTrouble);
    // The record follows what the history still lacks, after the command in progress (which
    // writes it at its end anyway) and once at the end of start-up.
    connect(m_historyWriter.get(), &history::HistoryWriter::unkeptChanged, this, [this] {
        if (m_historyRecordDue)
            return;
        m_historyRecordDue = true;
        QTimer::singleShot(0, this, [this] {
            m_historyRecordDue = false;
            if (m_built)
                writeRunRecord();
        });
    });
}

void MainWindow::tellHistoryTrouble(history::WriteTrouble kind) {
    QString text;
    switch (kind) {
    case history::WriteTrouble::Damaged:
        text = u"履歴のファイルが壊れていたため、別の名前で残し、新しく作り直しました。"_s;
        break;
    case history::WriteTrouble::Unwritten:
        text = u"計測の履歴を保存できません。計測は記録に残し、あとで保存し直します。"_s;
        break;
    case history::WriteTrouble::TooNew:
        text = u"履歴のファイルは新しい版で作られているため、この版では書き込みません。"_s;
        break;
    }
    if (!m_ended)
        emit runRecordTrouble(text);
}

void MainWindow::keepUnkeptRuns(const record::RunRecord& rec) {
    for (const record::UnkeptRunRecord& run : rec.unkept)
        m_historyWriter->keep(history::fromUnkeptRecord(run));
}

bool MainWindow::endRunInHistory() {
    ++m_recordHold; // one record at the end, if any
    m_runKeeper->ending(m_run, m_commandTime.now(), m_services.clock.wallClock());
    m_historyWriter->flush(HISTORY_END_WAIT_MS);
    --m_recordHold;
    if (m_historyWriter->unkept().isEmpty() || !m_record.claimed())
        return true;
    // Only the runs: the window's own is among them now.
    record::RunRecord rec = makeRunRecord();
    const record::RunRecord empty;
    run::RunModel().writeTo(rec);
    rec.selected = empty.selected;
    rec.scrollMax = empty.scrollMax;
    rec.scrollValue = empty.scrollValue;
    history::recordStart(rec, std::nullopt);
    m_record.writeLater(rec);
    m_record.flush();
    return false;
}

// ---- History --------------------------------------------------------------------------

void MainWindow::onHistoryTriggered() {
    if (!m_historyWindow) {
        m_historyWindow = new historywindow::HistoryWindow(
            m_services.messages, history::historyFilePath(m_settingsPath), this);
        m_historyWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_historyWindow, &historywindow::HistoryWindow::csvSaveRequested, this,
                [this](const QByteArray& bytes) {
                    saveCsvThroughDialog([bytes] { return bytes; }, m_historyWindow);
                });
        // Runs the writer adds or takes out, and a fresh file after a damaged one.
        connect(m_historyWriter.get(), &history::HistoryWriter::changed, m_historyWindow,
                &historywindow::HistoryWindow::refresh);
        feedHistoryWindow();
    }
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void MainWindow::saveCsvThroughDialog(std::function<QByteArray()> contentFn, QWidget* owner) {
    saveThroughDialog({
        u"CSV保存"_s,
        u"CSVファイル (*.csv)|*.csv|All Files (*)|*"_s,
        u"csv"_s,
        laps::withCsvExtension,
        std::move(contentFn),
        tableFileFailureText,
        {},
        owner,
    });
}

void MainWindow::feedHistoryWindow() {
    if (!m_historyWindow)
        return;
    history::KeptRun current = history::makeKeptRun(
        m_run, m_services.clock.tick(), m_runKeeper->start(), m_services.clock.wallClock());
    current.endedMs = 0; // it goes on
    m_historyWindow->setCurrentRun(current);
}
