// SPDX-License-Identifier: MIT
#include "MainWindow.h"

#include "CommandSpeech.h"

#include "AtomicFile.h"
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
#include "CommonDialog.h"
#include "AboutDialog.h"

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
using platform::DesignFont;
using platform::TwipsRect;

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

template <typename W> W* Place(W* widget, const QString& strName, QRect rect) {
    widget->setObjectName(strName);
    widget->setGeometry(rect);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const QString& strName, const QString& strCaption, QRect rect,
                  const QFont& font) {
    auto* label = Place(new QLabel(strCaption, parent), strName, rect);
    QString strShown = strCaption;
    strShown.remove(u'&');
    const QFont fontFit = platform::FitFont(font, strShown, rect.width());
    label->setFont(fontFit);
    label->setGeometry(platform::FitInk(rect, fontFit, strShown));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

frmMain::frmMain(const Services& services)
    : m_services(services), m_commandTime(services.clock) { // no input is older than the window
    m_pump = std::make_unique<platform::EventPump>(this);
    strTimeFormat = platform::TimeFormatWithSeconds(QLocale::system());
    BuildControls();
    BuildLapMenu();
    WireEvents();
    WatchLoopForInputTimes();
    Form_Load();
    if (!m_settingsAtStart)
        m_settingsAtStart = OptionsInForce();
    m_speech = new CommandSpeech(*this);
    OpenHistory();
    OpenRunRecord();
    bolBuilt = true;
}

frmMain::~frmMain() = default;

void frmMain::BuildControls() {
    setObjectName(u"frmMain"_s);
    setWindowTitle(u"ゾラキ-J　"_s + platform::ProgramVersion());
    m_strSeedTitle = windowTitle();
    // The icon (four PNGs to decode, a large window property for the window manager to
    // read while it maps the window) follows once the window is on the screen.
    QTimer::singleShot(0, this, [this] { setWindowIcon(about::ProgramIcon()); });
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(platform::Twips(8880), platform::Twips(4635));
    platform::AdvertiseFixedSizeOnly(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DesignFont(GOTHIC, 9));

    const QFont fontButton = DesignFont(GOTHIC, 9.75);
    const QFont fontDefault = font();
    auto button = [&](const QString& strName, const QString& strCaption, QRect rect,
                      const QFont& fontButtonFace) {
        auto* cmd = Place(new platform::CommandButton(strCaption, this), strName, rect);
        cmd->setFont(fontButtonFace);
        return cmd;
    };
    auto picture = [&](const QString& strName, QRect rect, const QFont& fontFace) {
        auto* pic = Place(new platform::PictureBox(this), strName, rect);
        pic->setFont(fontFace);
        pic->setFocusPolicy(Qt::StrongFocus);
        return pic;
    };
    auto check = [&](const QString& strName, const QString& strCaption,
                     platform::CheckBox::Style style, QRect rect) {
        auto* chk = new platform::CheckBox(strCaption, style, this);
        chk->setObjectName(strName);
        Place(chk->Widget(), strName, rect);
        chk->Widget()->setFont(fontButton);
        chk->SetValue(1);
        return chk;
    };

    cmdOn = button(u"cmdOn"_s, u"Start(&S)"_s, TwipsRect(1200, 2280, 3135, 375), fontButton);
    picLap = picture(u"picLap"_s, TwipsRect(1200, 840, 3135, 615), DesignFont(UI_GOTHIC, 27.75));
    cmdReset = button(u"cmdReset"_s, u"Reset(&R)"_s, TwipsRect(1200, 3120, 1575, 375), fontButton);
    cmdLap = button(u"cmdLap"_s, u"Lap(&L)"_s, TwipsRect(2760, 3120, 1575, 375), fontButton);
    cmdStop = button(u"cmdStop"_s, u"Stop(&D)"_s, TwipsRect(1200, 2640, 3135, 375), fontButton);
    Label1 = MakeLabel(this, u"Label1"_s, u"Lap(&K)"_s, TwipsRect(4440, 120, 615, 255), fontButton);
    lstLap = Place(new platform::ListBox(this), u"lstLap"_s, TwipsRect(4440, 360, 4335, 2595));
    lstLap->setFont(fontButton);
    Label1->setBuddy(lstLap);
    picSplit =
        picture(u"picSplit"_s, TwipsRect(1200, 120, 3135, 615), DesignFont(UI_GOTHIC, 27.75));
    const QFont fontBig = DesignFont(GOTHIC, 29.25);
    splitCaption = MakeLabel(this, u"splitCaption"_s, u"Split"_s, TwipsRect(0, 120, 1080, 585), fontBig);
    lapCaption = MakeLabel(this, u"lapCaption"_s, u"Lap"_s, TwipsRect(0, 840, 1035, 555), fontBig);
    cmdCopy = button(u"cmdCopy"_s, u"コピー(&C)"_s, TwipsRect(4365, 3840, 1170, 375), fontButton);
    cmdAC = button(u"cmdAC"_s, u"全コピー(&W)"_s, TwipsRect(4365, 4200, 1170, 375), fontDefault);
    cmdSave = button(u"cmdSave"_s, u"保存(&F)"_s, TwipsRect(6600, 3840, 1095, 375), fontButton);
    cmdASave = button(u"cmdASave"_s, u"全保存(&Y)"_s, TwipsRect(6600, 4200, 1095, 375), fontButton);
    picTime = picture(u"picTime"_s, TwipsRect(1200, 1560, 3135, 615), DesignFont(GOTHIC, 27.75));
    Label3 = MakeLabel(this, u"Label3"_s, u"Time"_s, TwipsRect(0, 1560, 1200, 585), fontBig);
    chkSplit = check(u"chkSplit"_s, u"Split表示"_s, platform::CheckBox::Style::Graphical,
                     TwipsRect(120, 2280, 975, 375));
    chkLap = check(u"chkLap"_s, u"Lap表示"_s, platform::CheckBox::Style::Graphical,
                   TwipsRect(120, 2640, 975, 375));
    cmdDel = button(u"cmdDel"_s, u"削除(&M)"_s, TwipsRect(5520, 3840, 1095, 375), fontButton);
    cmdAdel = button(u"cmdAdel"_s, u"全削除(&D)"_s, TwipsRect(5520, 4200, 1095, 375), fontDefault);
    chkEsp = check(u"chkEsp"_s, u"タイマーコントロール使用"_s, platform::CheckBox::Style::Standard,
                   TwipsRect(120, 3600, 2745, 255));
    chkUS = check(u"chkUS"_s, u"音を鳴らす"_s, platform::CheckBox::Style::Standard,
                  TwipsRect(120, 3960, 2655, 255));
    cmdAbout = button(u"cmdAbout"_s, u"About"_s, TwipsRect(7680, 3840, 1095, 375), fontDefault);
    Label4 = MakeLabel(this, u"Label4"_s, u"検索"_s, TwipsRect(6960, 120, 360, 180), fontDefault);
    txtSea = Place(new platform::TextBox(this), u"txtSea"_s, TwipsRect(7335, 60, 615, 270));
    txtSea->setMaxLength(3);
    cmdSea = button(u"cmdSea"_s, u"検索"_s, TwipsRect(7965, 60, 735, 255), fontDefault);
    const QFont fontRecall = DesignFont(GOTHIC, 18);
    picLLap = picture(u"picLLap"_s, TwipsRect(6240, 3000, 2535, 375), fontRecall);
    picLSplit = picture(u"picLSplit"_s, TwipsRect(6240, 3360, 2535, 375), fontRecall);
    recalledLapCaption =
        MakeLabel(this, u"recalledLapCaption"_s, u"LAP"_s, TwipsRect(5160, 3360, 735, 375), fontRecall);
    recalledSplitCaption =
        MakeLabel(this, u"recalledSplitCaption"_s, u"SPLIIT"_s, TwipsRect(5160, 3000, 1020, 360), fontRecall);
    vscLap = Place(new platform::ScrollBar(this), u"vscLap"_s, TwipsRect(4485, 3180, 615, 420));
    vscLap->SetMin(-1);
    vscLap->SetMax(1);
    vscLap->SetValue(0);

    tmrTikor = new platform::Timer(this);
    tmrTikor->setObjectName(u"tmrTikor"_s);
    tmrTikor->SetInterval(1);
    tmrTime = new platform::Timer(this);
    tmrTime->setObjectName(u"tmrTime"_s);
    tmrTime->SetInterval(1);
    tmrTime->SetEnabled(true);

    // Tab sequence; labels take no focus.
    const QList<QWidget*> tabOrder = {cmdOn,
                                      picLap,
                                      cmdReset,
                                      cmdLap,
                                      cmdStop,
                                      lstLap,
                                      picSplit,
                                      cmdCopy,
                                      cmdAC,
                                      cmdSave,
                                      cmdASave,
                                      picTime,
                                      chkSplit->Widget(),
                                      chkLap->Widget(),
                                      cmdDel,
                                      cmdAdel,
                                      chkEsp->Widget(),
                                      chkUS->Widget(),
                                      cmdAbout,
                                      txtSea,
                                      cmdSea,
                                      picLLap,
                                      picLSplit,
                                      vscLap};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    vscLap->setFocusPolicy(Qt::StrongFocus); // a scroll bar takes no focus by default

    // Names for assistive technology; buttons and check boxes speak their captions, the
    // read-outs the time they show, described by what that time is.
    picSplit->setAccessibleDescription(u"スプリット時間"_s);
    picLap->setAccessibleDescription(u"ラップ時間"_s);
    picTime->setAccessibleDescription(u"現在時刻"_s);
    picLLap->setAccessibleDescription(u"記録したスプリット時間"_s);
    picLSplit->setAccessibleDescription(u"記録したラップ時間"_s);
    lstLap->setAccessibleName(u"ラップ一覧"_s);
    vscLap->setAccessibleName(u"ラップ選択"_s);
    txtSea->setAccessibleName(u"検索するラップ番号"_s);
    // A running time is told at most once a second; the recall boxes change on request.
    for (platform::PictureBox* pic : {picSplit, picLap, picTime})
        pic->SetAnnounceInterval(1000);
    // Each read-out is labelled by its caption (a relation Orca speaks before a label's text).
    // None of these captions has an access key, so a buddy adds no key.
    splitCaption->setBuddy(picSplit);
    lapCaption->setBuddy(picLap);
    Label3->setBuddy(picTime);
    recalledSplitCaption->setBuddy(picLLap);
    recalledLapCaption->setBuddy(picLSplit);

    cmdOn->SetDefault();
    cmdOn->setFocus(Qt::OtherFocusReason);

    // Centred on the screen it opens on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect rectScreen = screen->availableGeometry();
        move(rectScreen.center() - QPoint(width() / 2, height() / 2));
    }
}

void frmMain::BuildLapMenu() {
    mnuLap = new QMenu(lstLap);
    mnuLap->setObjectName(u"mnuLap"_s);
    mnuCsvSave = mnuLap->addAction(u"CSVで保存..."_s);
    mnuCsvSave->setObjectName(u"mnuCsvSave"_s);
    mnuSheetCopy = mnuLap->addAction(u"表計算用にコピー"_s);
    mnuSheetCopy->setObjectName(u"mnuSheetCopy"_s);
    mnuLap->addSeparator();
    mnuUndo = mnuLap->addAction(u"元に戻す"_s);
    mnuUndo->setObjectName(u"mnuUndo"_s);
    mnuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuRedo = mnuLap->addAction(u"やり直し"_s);
    mnuRedo->setObjectName(u"mnuRedo"_s);
    mnuRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // The shortcuts work anywhere in the window (the search box keeps its own undo).
    for (QAction* act : {mnuUndo, mnuRedo}) {
        act->setShortcutContext(Qt::WindowShortcut);
        act->setShortcutVisibleInContextMenu(true);
        addAction(act);
    }
    UpdateUndoActions();
    mnuWorkbookSave = new QAction(u"表計算ファイルで保存..."_s, mnuLap);
    mnuWorkbookSave->setObjectName(u"mnuWorkbookSave"_s);
    mnuLap->insertAction(mnuSheetCopy, mnuWorkbookSave);
    mnuLap->addSeparator();
    mnuHistory = mnuLap->addAction(u"履歴..."_s);
    mnuHistory->setObjectName(u"mnuHistory"_s);
    mnuHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuHistory->setShortcutContext(Qt::WindowShortcut);
    mnuHistory->setShortcutVisibleInContextMenu(true);
    addAction(mnuHistory);
}

void frmMain::WireEvents() {
    using platform::CheckBox;
    using platform::CommandButton;
    connect(cmdOn, &CommandButton::Click, this, &frmMain::cmdOn_Click);
    connect(cmdStop, &CommandButton::Click, this, &frmMain::cmdStop_Click);
    connect(cmdReset, &CommandButton::Click, this, &frmMain::cmdReset_Click);
    connect(cmdLap, &CommandButton::Click, this, &frmMain::cmdLap_Click);
    connect(tmrTikor, &platform::Timer::TimerEvent, this, &frmMain::tmrTikor_Timer);
    connect(tmrTime, &platform::Timer::TimerEvent, this, &frmMain::tmrTime_Timer);
    connect(lstLap, &platform::ListBox::Click, this, &frmMain::lstLap_Click);
    connect(vscLap, &platform::ScrollBar::Change, this, &frmMain::vscLap_Change);
    connect(cmdSea, &CommandButton::Click, this, &frmMain::cmdSea_Click);
    connect(txtSea, &platform::TextBox::GotFocus, this, &frmMain::txtSea_GotFocus);
    connect(txtSea, &platform::TextBox::LostFocus, this, &frmMain::txtSea_LostFocus);
    connect(cmdDel, &CommandButton::Click, this, &frmMain::cmdDel_Click);
    connect(cmdAdel, &CommandButton::Click, this, &frmMain::cmdAdel_Click);
    connect(cmdCopy, &CommandButton::Click, this, &frmMain::cmdCopy_Click);
    connect(cmdAC, &CommandButton::Click, this, &frmMain::cmdAC_Click);
    connect(cmdSave, &CommandButton::Click, this, &frmMain::cmdSave_Click);
    connect(cmdASave, &CommandButton::Click, this, &frmMain::cmdASave_Click);
    connect(chkSplit, &CheckBox::Click, this, &frmMain::chkSplit_Click);
    connect(chkLap, &CheckBox::Click, this, &frmMain::chkLap_Click);
    connect(cmdAbout, &CommandButton::Click, this, &frmMain::cmdAbout_Click);
    connect(lstLap, &platform::ListBox::ContextMenu, this, &frmMain::lstLap_ContextMenu);
    // Queued: a menu item triggered through assistive technology returns to its caller
    // before the handler runs (a dialog or message box would hold the caller until it closes).
    connect(mnuCsvSave, &QAction::triggered, this, &frmMain::mnuCsvSave_Click,
            Qt::QueuedConnection);
    connect(mnuWorkbookSave, &QAction::triggered, this, &frmMain::mnuWorkbookSave_Click,
            Qt::QueuedConnection);
    connect(mnuSheetCopy, &QAction::triggered, this, &frmMain::mnuSheetCopy_Click,
            Qt::QueuedConnection);
    connect(mnuUndo, &QAction::triggered, this, &frmMain::mnuUndo_Click);
    connect(mnuRedo, &QAction::triggered, this, &frmMain::mnuRedo_Click);
    connect(mnuHistory, &QAction::triggered, this, &frmMain::mnuHistory_Click,
            Qt::QueuedConnection);
    connect(m_pump.get(), &platform::EventPump::Exposed, this, &frmMain::Form_Exposed);
    connect(m_pump.get(), &platform::EventPump::Unexposed, tmrTime, &platform::Timer::Wake);
    connect(chkEsp, &platform::CheckBox::Click, tmrTime, &platform::Timer::Wake);
}

// ---- Start-up and exit ----------------------------------------------------------------

void frmMain::Form_Load() {
    // The model starts stopped, both channels at ZERO_TEXT.
    picSplit->Print(SplitChannel().strText);
    picLap->Print(LapChannel().strText);

    strSettingsPath = settings::SettingsFilePath(m_services.paths.ProgramFolder(),
                                                 m_services.paths.UserConfigFolder(),
                                                 m_services.paths.Installed());
    // Every failure on the way takes the failure path: the defaults, and no message.
    const auto failure = [this] {
        chkSplit->SetValue(1);
        chkLap->SetValue(1);
        ApplySplitOption();
        ApplyLapOption();
    };
    const std::optional<QByteArray> bytFile = settings::ReadSettingsFile(strSettingsPath);
    m_settingsAtStart = bytFile ? settings::CompleteSettings(*bytFile) : std::nullopt;
    if (!bytFile)
        return failure();
    // All four fields are read before any is converted.
    const settings::SettingsRead read = settings::ParseSettings(*bytFile);
    if (read.fields.size() < settings::SETTINGS_FIELDS)
        return failure();
    if (!read.values[0])
        return failure();
    chkSplit->SetValue(*read.values[0]);
    if (!read.values[1])
        return failure();
    chkLap->SetValue(*read.values[1]);
    if (!read.values[2])
        return failure();
    chkEsp->SetValue(*read.values[2]);
    ApplySplitOption();
    ApplyLapOption();
    if (!read.values[3])
        return failure();
    chkUS->SetValue(*read.values[3]);
}

void frmMain::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

void frmMain::Form_Unload() {
    if (bolEnded)
        return;
    SaveSettings();
    // A close that someone chose: the next start begins afresh, unless the history still
    // lacks a run (then the record holds it).
    if (EndRunInHistory())
        m_record.Remove();
    m_record.Release();
    EndSession();
}

void frmMain::EndKeepingRecord() {
    if (bolEnded)
        return;
    SaveSettings();
    // Nobody chose to end the run: it waits in its record for the next start (and goes to
    // the history when it is not taken back), with the runs the history still lacks.
    m_historyWriter->flush(HISTORY_END_WAIT_MS);
    WriteRunRecord();
    m_record.Flush();
    m_record.Release();
    EndSession();
}

void frmMain::EndSession() {
    bolEnded = true;
    tmrTikor->SetEnabled(false);
    tmrTime->SetEnabled(false);
    m_pump->Interrupt();
    m_services.programEnd.EndProgram();
}

void frmMain::SaveSettings() {
    if (!WriteSettings())
        m_services.messages.Show(this, u"データを保存できませんでした"_s,
                                 platform::MessageIcon::Critical);
}

bool frmMain::WriteSettings() {
    // Another copy may have written its own changes since this one started: only this copy's
    // go on top of the file as it is now.
    return settings::SaveChangedSettings(strSettingsPath, *m_settingsAtStart, OptionsInForce());
}

void frmMain::EndWithoutDisplay() {
    if (bolEnded)
        return;
    bolEnded = true;
    // Nothing can be shown any more: a failed write is told in the log only. The run keeps
    // its record, and the clipboard went with the display.
    WriteSettings();
    m_record.Release();
}

void frmMain::SaveForSessionEnd() {
    if (!bolEnded)
        WriteSettings();
}

settings::OptionValues frmMain::OptionsInForce() const {
    return {chkSplit->Value(), chkLap->Value(), chkEsp->Value(), chkUS->Value()};
}

// ---- Run record -----------------------------------------------------------------------

void frmMain::OpenRunRecord() {
    // Without a record of its own (every number held by another copy or left to offer, a
    // folder that takes no file) this copy still offers what killed copies left: reading
    // needs no space. A left record is never this copy's own until it is restored, so one
    // kept for later is not written over.
    m_record.Claim(strSettingsPath);
    m_record.SetReport(this, [this](bool bolWritten, const QString& strReason) {
        RunRecordWritten(bolWritten, strReason);
    });
    // A killed write of data.ini left this; a minute old, it is nobody's write in progress.
    platform::RemoveLeftTemporaries(strSettingsPath, 60 * 1000);
    bool bolRestored = false;
    // One question per record, until one is taken: the window holds one run, and the
    // records after it are offered at the next start.
    const QList<int> leftNumbers = m_record.TakeLeftRecords();
    for (const int intNumber : leftNumbers) {
        const record::RecordRead read = m_record.ReadNumber(intNumber);
        if (read.outcome == record::ReadOutcome::None)
            continue;
        run::RunModel restored;
        if (read.outcome == record::ReadOutcome::Bad || !restored.readFrom(read.rec)) {
            // Kept for whoever wants to look at it, and not offered again.
            m_record.MoveAsideNumber(intNumber);
            m_services.messages.Show(this, u"前回の記録を読み込めませんでした。"_s,
                                     platform::MessageIcon::Warning);
            continue;
        }
        // Its number is free again: the lowest free one is this copy's.
        const auto freeNumber = [this, intNumber] {
            if (m_record.RemoveNumber(intNumber) &&
                (!m_record.Claimed() || intNumber < m_record.Number()))
                m_record.MoveTo(intNumber);
        };
        // A close left only runs the history lacked: nothing to ask about.
        if (!read.rec.bolRunning && read.rec.split.lngElapsed == 0 &&
            read.rec.lap.lngElapsed == 0 && read.rec.intLapCount == 0 &&
            read.rec.entries.isEmpty() && read.rec.undo.isEmpty() && read.rec.redo.isEmpty()) {
            KeepUnkeptRuns(read.rec);
            freeNumber();
            continue;
        }
        QString strQuestion = u"前回の計測は正常に終了しませんでした。\r\n記録を復元しますか?"_s;
        const record::Moment now{m_services.clock.Tick(),
                                 m_services.clock.WallClock().toMSecsSinceEpoch(),
                                 m_services.bootInfo.BootId()};
        const record::RestoredRun atQuestion = record::RestoreRun(read.rec, now);
        if (atQuestion.bolClockBack)
            strQuestion +=
                u"\r\n(時計が記録の時刻より前に戻っているため、停止した状態で復元します。)"_s;
        // The run as it was when the record was written: what いいえ sends to the history.
        run::RunModel ended = restored;
        const qint64 lngWrittenTick = read.rec.lngWrittenTick;
        ended.restoreRun(record::RestoreRun(read.rec, {lngWrittenTick, read.rec.lngWrittenWallMs,
                                                       read.rec.strBootId}),
                         lngWrittenTick);
        const bool bolKeepOnNo = history::IsWorthKeeping(ended, lngWrittenTick);
        if (bolKeepOnNo)
            strQuestion +=
                u"\r\n「いいえ」を選ぶと、この計測 (ラップ %1 個、%2) を履歴に保存します。"_s
                    .arg(ended.listedLaps().size())
                    .arg(read.rec.bolRunning ? u"計測中"_s : u"停止中"_s);
        // Several records would ask the same question: each says which it is.
        if (leftNumbers.size() > 1)
            strQuestion +=
                u"\r\n\r\n"_s + record::RecordSummary(read.rec, atQuestion,
                                                      int(leftNumbers.indexOf(intNumber)) + 1,
                                                      int(leftNumbers.size()));
        const platform::Answer answer =
            m_services.messages.Ask(this, strQuestion, platform::DefaultAnswer::Yes);
        if (answer == platform::Answer::No) {
            if (bolKeepOnNo)
                m_historyWriter->keep(history::MakeKeptRun(
                    ended, lngWrittenTick, history::RecordedStart(read.rec),
                    QDateTime::fromMSecsSinceEpoch(read.rec.lngWrittenWallMs)));
            KeepUnkeptRuns(read.rec);
            freeNumber();
        } else if (answer == platform::Answer::Yes) {
            m_record.Adopt(intNumber);
            RestoreRunRecord(read.rec, restored);
            bolRestored = true;
            break;
        }
        // Closed without an answer: the record waits for the next start.
    }
    m_record.ReleaseLeft();
    // Runs a record handed to the history: landed before the window shows, the record has
    // nothing left to keep for them.
    if (!m_historyWriter->unkept().isEmpty())
        m_historyWriter->flush(HISTORY_END_WAIT_MS);
    if (!m_record.Claimed())
        TellRunRecordUnkept();
    else if (bolRestored || !m_historyWriter->unkept().isEmpty())
        WriteRunRecord();
}

void frmMain::RestoreRunRecord(const record::RunRecord& rec, const run::RunModel& restored) {
    m_runKeeper->setStart(history::RecordedStart(rec));
    KeepUnkeptRuns(rec);
    m_runKeeper->restoreFrom(rec);
    // The time of the answer, not of the question: the run went on while it was open.
    const qint64 lngTick = m_services.clock.Tick();
    const record::RestoredRun run =
        record::RestoreRun(rec, {lngTick, m_services.clock.WallClock().toMSecsSinceEpoch(),
                                 m_services.bootInfo.BootId()});
    m_run = restored;
    ListModelLaps();
    vscLap->SetMax(rec.intScrollMax);
    vscLap->SetValue(rec.intScrollValue);
    lstLap->SetListIndex(rec.intSelected);
    ShowRecall(m_run.recallLap());

    m_run.restoreRun(run, lngTick);
    m_commandTime.restored(lngTick);
    ShowStoppedTimes();
    if (!run.bolRunning)
        return;
    cmdStop->SetDefault();
    cmdStop->setFocus(Qt::OtherFocusReason); // where Start leaves a run, not on Start
    emit RunRestored();
    tmrTikor->SetEnabled(true);
    // The update loop runs inside a handler, as Start's does: the first one after start-up.
    // A timer, not a posted call: posted events wait while a posted call's handler runs.
    QTimer::singleShot(1, Qt::PreciseTimer, this, &frmMain::GoOnRunning);
}

void frmMain::GoOnRunning() {
    if (bolEnded || m_run.isStopped() || intLoopDepth > 0)
        return;
    tmrTime->Wake();
    loopMain();
}

record::RunRecord frmMain::MakeRunRecord(bool bolWithUnkept) {
    record::RunRecord rec;
    // The latest tick the window took: that of the command now being recorded.
    rec.lngWrittenTick = m_commandTime.floorTick();
    rec.strBootId = m_services.bootInfo.BootId();
    rec.lngWrittenWallMs = m_services.clock.WallClock().toMSecsSinceEpoch();
    m_run.writeTo(rec); // the laps, the run's state and its channels
    rec.intSelected = lstLap->ListIndex();
    rec.intScrollMax = vscLap->Max();
    rec.intScrollValue = vscLap->Value();
    history::RecordStart(rec, m_runKeeper->start());
    m_runKeeper->recordTo(rec);
    if (bolWithUnkept)
        rec.unkept = history::ToUnkeptRecords(m_historyWriter->unkept());
    return rec;
}

void frmMain::WriteRunRecord() {
    UpdateUndoActions(); // every change to the lap log ends here
    m_runKeeper->forgetRedo(m_run);
    FeedHistoryWindow();
    if (intRecordHold > 0 || bolEnded || !m_record.Claimed())
        return;
    // Stopped at zero with an empty list, nothing to undo and every run in the history there
    // is nothing to lose.
    if (m_run.stopwatch().isAtZero() && lstLap->ListCount() == 0 && !m_run.canUndo() &&
        m_historyWriter->unkept().isEmpty()) {
        m_record.RemoveLater();
    } else {
        // The runs on their way to the history (one of 255 laps after a Reset) are copied
        // into the record on its own thread.
        m_record.WriteLater(MakeRunRecord(false),
                            [unkept = m_historyWriter->unkept()](record::RunRecord& rec) {
                                rec.unkept = history::ToUnkeptRecords(unkept);
                            });
    }
}

void frmMain::RunRecordWritten(bool bolWritten, const QString& strReason) {
    if (bolEnded)
        return;
    // A failure never stops the stopwatch and is told once; a success ends it. Outcomes
    // come from the writer in the order of the commands.
    if (bolWritten) {
        if (bolRecordFailTold)
            setAccessibleDescription(QString());
        bolRecordFailTold = false;
        return;
    }
    if (bolRecordFailTold)
        return;
    qCWarning(platform::lcFiles).nospace().noquote()
        << "Cannot write the run record " << m_record.Path() << ": " << strReason;
    TellRunRecordUnkept();
}

void frmMain::TellRunRecordUnkept() {
    bolRecordFailTold = true;
    const QString strText = u"計測の記録を保存できません。"_s;
    setAccessibleDescription(strText);
    // A trouble found while the window is built waits for what main connects afterwards.
    if (bolBuilt)
        emit RunRecordTrouble(strText);
    else
        QMetaObject::invokeMethod(
            this, [this, strText] { emit RunRecordTrouble(strText); }, Qt::QueuedConnection);
}

// ---- Run control ----------------------------------------------------------------------

void frmMain::PlayCommandSound() {
    if (chkUS->Value() == 1)
        m_services.sound.Play(m_services.paths.SoundFile());
}

void frmMain::WatchLoopForInputTimes() {
    // What the input stamps are trusted back to: the loop's waits and the process's stops.
    platform::CountProcessContinues();
    m_commandTime.watchContinues(&platform::ProcessContinues);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { m_commandTime.loopWaits(m_services.clock.Tick()); });
    // An accessible action's press, carried out later, keeps the tick of the action.
    SetArrivalClock([this] { return m_services.clock.Tick(); });
}

qint64 frmMain::CommandTick(platform::CommandButton* cmd) {
    const quint64 ulngStamp = cmd->TakeInputStamp();
    return m_commandTime.take(ulngStamp, cmd->TakeInputTick());
}

void frmMain::cmdOn_Click() {
    const qint64 lngTick = CommandTick(cmdOn);
    PlayCommandSound();
    cmdStop->SetDefault();
    m_runKeeper->starting(m_run, m_services.clock.WallClock());
    if (!m_run.start(lngTick))
        return; // a Start during a run changes nothing else
    tmrTikor->SetEnabled(true);
    tmrTime->Wake(); // the clock timer applies the tick timer's rule from its next frame on
    WriteRunRecord();
    emit RunStarted();
    loopMain();
}

void frmMain::cmdStop_Click() {
    // The read-outs freeze at the pass of the press; no later pass changes them.
    const qint64 lngTick = CommandTick(cmdStop);
    if (m_run.isRunning())
        TickUpdate(lngTick);
    PlayCommandSound();
    cmdOn->SetDefault();
    tmrTikor->SetEnabled(false);
    const bool bolWasRunning = m_run.stop();
    m_pump->Interrupt(); // a hidden window's pump waits for no frame: the loop ends now
    WriteRunRecord();
    if (bolWasRunning)
        emit RunStopped();
}

void frmMain::cmdReset_Click() {
    const qint64 lngTick = CommandTick(cmdReset);
    // What the reset throws away, at its own tick, for its undo; the run it ends goes to the
    // history.
    m_runKeeper->resetting(m_run, lngTick, m_services.clock.WallClock());
    m_run.resetRun(lstLap->ListIndex(), lngTick);
    picSplit->Cls();
    picLap->Cls();
    picSplit->Print(ZERO);
    picLap->Print(ZERO);
    ++intRecordHold; // one record, once the reset is complete
    cmdAdel_Click();
    --intRecordHold;
    WriteRunRecord();
    emit ResetDone();
}

void frmMain::cmdLap_Click() {
    // The mark's own pass: what it records, and where the next lap begins.
    const qint64 lngTick = CommandTick(cmdLap);
    if (m_run.isRunning())
        TickUpdate(lngTick);
    PlayCommandSound();
    if (m_run.isRunning() && m_run.canRecord()) {
        RecordLap();
        WriteRunRecord();
    }
}

// ---- Commands from outside the window ------------------------------------------------

void frmMain::Press(remote::Command command, qint64 lngArrivalTick) {
    switch (remote::ButtonCommand(command, m_run.isRunning())) {
    case remote::Command::Start:
    case remote::Command::Toggle: // never returned: Toggle is Start or Stop
        return cmdOn->PressAt(lngArrivalTick);
    case remote::Command::Stop:
        return cmdStop->PressAt(lngArrivalTick);
    case remote::Command::Lap:
        return cmdLap->PressAt(lngArrivalTick);
    case remote::Command::Reset:
        return cmdReset->PressAt(lngArrivalTick);
    }
}

remote::Snapshot frmMain::Now() {
    // While running, the time since the latest pass counts too.
    const qint64 lngTick = m_services.clock.Tick();
    const run::Stopwatch& sw = m_run.stopwatch();
    return {sw.isRunning(), sw.splitElapsedAt(lngTick), sw.lapElapsedAt(lngTick), m_run.lapCount()};
}

QList<remote::LapRow> frmMain::Laps() {
    QList<remote::LapRow> rows;
    for (const int intLap : m_run.listedLaps()) {
        const laps::LapTimes& lapTimes = m_run.times(intLap);
        rows.append({intLap, lapTimes.splitMs.value_or(-1), lapTimes.lapMs.value_or(-1),
                     m_run.texts().strEntry[size_t(intLap)]});
    }
    return rows;
}

// ---- Update drivers -------------------------------------------------------------------

void frmMain::loopMain() {
    ++intLoopDepth;
    while (!m_run.isStopped() && !bolEnded) {
        m_pump->Run();
        // A Stop handled in the pump has made the last pass of the run.
        if (bolEnded || m_run.isStopped())
            break;
        FramePass();
    }
    --intLoopDepth;
    // The last pass showed the final times: they are told now, not at the end of the
    // announce interval.
    picSplit->AnnounceNow();
    picLap->AnnounceNow();
}

void frmMain::TickUpdate() {
    TickUpdate(m_services.clock.Tick());
}

void frmMain::TickUpdate(qint64 lngTick) {
    ++lngPasses;
    m_commandTime.passed(lngTick);
    m_run.pass(lngTick);
    if (chkSplit->Value() == 1) {
        picSplit->Cls();
        picSplit->Print(SplitChannel().strText);
    }
    if (chkLap->Value() == 1) {
        picLap->Cls();
        picLap->Print(LapChannel().strText);
    }
}

void frmMain::FramePass() {
    const qint64 lngFrame = platform::FrameTicker::Instance().Frame();
    if (lngFrame == lngPassFrame && !platform::EventPump::Spinning())
        return;
    lngPassFrame = lngFrame;
    TickUpdate();
}

void frmMain::Form_Exposed() {
    if (m_run.isRunning()) {
        lngPassFrame = platform::FrameTicker::Instance().Frame();
        TickUpdate();
    }
    tmrTime->Wake();
    tmrTime_Timer();
    // The expose shows the backing store as it is: the new times go into it first.
    platform::PictureBox::PaintPending();
}

void frmMain::tmrTikor_Timer() {
    FramePass();
}

void frmMain::tmrTime_Timer() {
    // The shown time of day changes once a second; between two changes only the tick
    // timer's rule needs applying (reading the time of day costs a time-zone look-up).
    const qint64 lngTick = m_services.clock.Tick();
    const bool bolUnseen = m_pump->Unseen();
    if (bolUnseen) {
        // Nothing can be seen and no pass runs: only the rule, once a second, and the
        // read-out when the window is exposed again.
        tmrTikor->SetEnabled(false);
        const int intTitleMs = ShowRunInTitle();
        // Stopped, not even the title changes: no wake-up until a Start or an expose.
        if (m_run.isStopped() && m_pump->HiddenSinceSeen())
            tmrTime->Rest();
        else
            tmrTime->SleepFor(intTitleMs);
        return;
    }
    ShowRunInTitle();
    if (lngTick >= lngClockDueTick || lngTick < lngClockSetTick) {
        const QTime timeNow = m_services.clock.TimeOfDay();
        picTime->Cls();
        picTime->Print(QLocale::system().toString(timeNow, strTimeFormat));
        lngClockSetTick = lngTick;
        lngClockDueTick = lngTick + (1000 - timeNow.msec());
    }
    tmrTikor->SetEnabled(m_run.isRunning() && chkEsp->Value() == 1);
    // Until the next second nothing the rule reads changes unannounced: a Start, the
    // option and the window's hiding wake the timer at once. Running, a frame each
    // would cost a wake-up, a timer and this handler per frame for nothing.
    tmrTime->SleepFor(int(lngClockDueTick - lngTick));
}

int frmMain::ShowRunInTitle() {
    // Minimized and running, the task bar shows the split to the second; the wake-up stays
    // one a second, moved to when that second changes.
    if (m_run.isRunning() && isMinimized()) {
        const qint64 lngSplit = Now().lngSplitMs;
        setWindowTitle(engine::RunningTitle(lngSplit, m_strSeedTitle));
        return int(1000 - lngSplit % 1000);
    }
    if (windowTitle() != m_strSeedTitle)
        setWindowTitle(m_strSeedTitle);
    return 1000;
}

// ---- Lap log --------------------------------------------------------------------------

void frmMain::RecordLap() {
    // The wall clock at the mark's own tick, not at the moment this line runs.
    const QDateTime dtmWall = platform::wallClockAt(m_services.clock, m_run.stopwatch().passTick());
    // The times of the mark's own pass; the next lap runs from it.
    const int n = m_run.markLap(dtmWall, chkSplit->Value(), chkLap->Value());
    const QString& strEntry = m_run.texts().strEntry[size_t(n)];
    lstLap->AddItem(strEntry, n);
    // After a deletion the list is shorter than the lap count: the new entry is the last.
    const int intPosition = lstLap->ListCount() - 1;
    lstLap->SetListIndex(intPosition);
    ShowLapMarks();
    ShowRecall(n);
    vscLap->SetMax(lstLap->ListIndex());
    vscLap->SetValue(lstLap->ListIndex());
    picSplit->AnnounceNow();
    picLap->AnnounceNow();
    emit LapRecorded(n, strEntry);
}

void frmMain::ShowRecall(int intLap) {
    // The upper box sits beside "SPLIIT", the lower one beside "LAP".
    m_run.setRecallLap(intLap);
    picLLap->Cls();
    picLSplit->Cls();
    if (m_run.recallLap() == 0)
        return;
    picLLap->Print(m_run.recallSplitText());
    picLSplit->Print(m_run.recallLapText());
}

void frmMain::lstLap_Click() {
    const int intIndex = lstLap->ListIndex();
    if (intIndex < 0) {
        ShowRecall(0);
        return;
    }
    // Each entry keeps its lap number, so recall stays right after a deletion.
    const int intLap = lstLap->ItemData(intIndex);
    if (intLap >= 1 && intLap <= laps::MAX_LAPS)
        ShowRecall(intLap);
    vscLap->SetValue(intIndex); // refused above Max; that is fine
}

void frmMain::vscLap_Change() {
    if (vscLap->Value() == -1)
        return;
    lstLap->SetListIndex(vscLap->Value()); // refused past the last entry
}

void frmMain::cmdSea_Click() {
    const std::optional<int> intTarget = laps::SearchIndex(txtSea->Text());
    if (intTarget && *intTarget == -1) {
        // 0 removes the selection and empties the recall boxes, also when nothing was
        // selected (then the list raises no Click).
        lstLap->SetListIndex(-1);
        ShowRecall(0);
        return;
    }
    if (intTarget) {
        // Search k selects the entry of lap k, wherever deletions moved it.
        for (int i = 0; i < lstLap->ListCount(); ++i) {
            if (lstLap->ItemData(i) == *intTarget + 1) {
                lstLap->SetListIndex(i);
                return;
            }
        }
    }
    m_services.messages.Show(this, u"番号が見つかりません。\r\nまたは入力が不正です。"_s,
                             platform::MessageIcon::Warning);
}

void frmMain::txtSea_GotFocus() {
    cmdSea->SetDefault();
}

void frmMain::txtSea_LostFocus() {
    if (m_run.isStopped())
        cmdOn->SetDefault();
    else
        cmdStop->SetDefault();
}

void frmMain::cmdDel_Click() {
    const int intIndex = lstLap->ListIndex();
    if (lstLap->RemoveItem(intIndex)) {
        m_run.removeListed(intIndex);
        ShowLapMarks();
    }
    WriteRunRecord();
}

void frmMain::cmdAdel_Click() {
    const int intSelected = lstLap->ListIndex();
    lstLap->Clear();
    m_run.deleteAll(intSelected);
    WriteRunRecord();
}

void frmMain::ShowLapMarks() {
    // Not by colour alone: a solid frame and 速 for the fastest, a dashed one and 遅 for the
    // slowest.
    static const platform::ListBox::ItemMark FASTEST = {
        u"速"_s, QColor(0, 115, 55), QColor(214, 240, 221), Qt::SolidLine, u"最速のラップ"_s};
    static const platform::ListBox::ItemMark SLOWEST = {
        u"遅"_s, QColor(200, 55, 20), QColor(255, 226, 210), Qt::DashLine, u"最遅のラップ"_s};
    const laps::cLapMarks marks = m_run.marks();
    for (int i = 0; i < lstLap->ListCount(); ++i) {
        if (i == marks.intFastest)
            lstLap->SetItemMark(i, FASTEST);
        else if (i == marks.intSlowest)
            lstLap->SetItemMark(i, SLOWEST);
        else
            lstLap->SetItemMark(i, {});
    }
}

// ---- Export ---------------------------------------------------------------------------

QStringList frmMain::WalkEntries() {
    // The selection walks through every entry, so the recall boxes end on the last one.
    const int intCount = lstLap->ListCount();
    QStringList entries;
    entries.reserve(intCount);
    for (int i = 0; i < intCount; ++i) {
        lstLap->SetListIndex(i);
        entries.append(lstLap->Text());
    }
    return entries;
}

void frmMain::cmdCopy_Click() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(lstLap->Text());
}

void frmMain::cmdAC_Click() {
    const QString strText = laps::CopyAllText(WalkEntries());
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(strText);
}

void frmMain::cmdSave_Click() {
    SaveEntries(false);
}

void frmMain::cmdASave_Click() {
    SaveEntries(true);
}

void frmMain::SaveEntries(bool bolAll) {
    SaveThroughDialog({
        bolAll ? u"全部保存"_s : u"一部保存"_s,
        u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt|All Files (*.*)|*.*"_s,
        QString(),
        laps::WithTxtExtension,
        [this, bolAll] {
            return bolAll ? laps::SaveAllFileBytes(WalkEntries())
                          : laps::SaveOneFileBytes(lstLap->Text());
        },
        [](const QString&, const QString&) { return u"ファイルを保存できませんでした"_s; },
    });
}

void frmMain::SaveThroughDialog(const SaveRequest& request) {
    QWidget* const owner = request.owner ? request.owner : this;
    const auto failure = [this, owner, &request](const QString& strTarget,
                                                 const QString& strReason) {
        m_services.messages.Show(owner, request.fnFailureText(strTarget, strReason),
                                 platform::MessageIcon::Information);
    };
    const QString strCurrent = m_services.paths.CurrentDirectory();
    QString strPath;
    {
        dialogs::cCommonDlg dlgSave(m_services.fileDialog, strCurrent);
        dlgSave.SetForm(owner);
        dlgSave.SetDialogTitle(request.strTitle);
        dlgSave.SetFilter(request.strFilter);
        dlgSave.SetFilterIndex(1);
        dlgSave.SetFlags(SAVE_FLAGS);
        dlgSave.SetInitDir(strCurrent);
        if (!request.strDefaultExt.isEmpty())
            dlgSave.SetDefaultExt(request.strDefaultExt);
        dlgSave.SetCancelError(true);
        dlgSave.ShowSave();
        if (dlgSave.CancelButton())
            return;
        strPath = dlgSave.FileName();
    }
    if (strPath.isEmpty())
        return failure(QString(), u"ファイル名がありません"_s);
    const QString strTarget = request.fnTarget(strPath);
    // The dialog asked about the name it returned; a name with an extension added is new to it.
    if (strTarget != strPath && QFileInfo::exists(strTarget)) {
        const QString strQuestion =
            u"%1 は既に存在します。\r\n置き換えますか?"_s.arg(QFileInfo(strTarget).fileName());
        if (!m_services.messages.AskYesNo(owner, strQuestion))
            return;
    }
    QString strReason;
    std::optional<QByteArray> bytContent;
    if (request.fnMakeContent)
        bytContent = request.fnMakeContent(strReason);
    else
        bytContent = request.fnContent();
    if (!bytContent || !platform::WriteFileAtomically(strTarget, *bytContent, &strReason)) {
        qCWarning(platform::lcFiles).nospace().noquote()
            << "Cannot write " << strTarget << ": " << strReason;
        failure(strTarget, strReason);
    }
}

void frmMain::lstLap_ContextMenu(const QPoint& ptGlobal) {
    mnuLap->exec(ptGlobal);
}

namespace {

QString TableFileFailureText(const QString& strTarget, const QString& strReason) {
    const QString strFile =
        strTarget.isEmpty() ? u"ファイル"_s : QDir::toNativeSeparators(strTarget);
    return u"%1を保存できませんでした: %2"_s.arg(strFile, strReason);
}

} // namespace

void frmMain::mnuCsvSave_Click() {
    SaveCsvThroughDialog([this] { return m_run.csvBytes(); }, this);
}

void frmMain::mnuSheetCopy_Click() {
    const QString strText = m_run.sheetText();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(strText);
}

void frmMain::mnuWorkbookSave_Click() {
    SaveThroughDialog({
        u"表計算ファイル保存"_s,
        u"Excel ブック (*.xlsx)|*.xlsx|All Files (*)|*"_s,
        u"xlsx"_s,
        laps::WithXlsxExtension,
        {},
        TableFileFailureText,
        [this](QString& strReason) {
            return laps::LapWorkbookBytes(m_run.timesTable(), m_run.listedLaps(), &strReason);
        },
    });
}

// ---- Options --------------------------------------------------------------------------

void frmMain::chkSplit_Click() {
    ApplySplitOption();
}

void frmMain::chkLap_Click() {
    ApplyLapOption();
}

void frmMain::ApplySplitOption() {
    ApplyShowOption(chkSplit, chkLap, picSplit, SplitChannel().strText);
}

void frmMain::ApplyLapOption() {
    ApplyShowOption(chkLap, chkSplit, picLap, LapChannel().strText);
}

void frmMain::ApplyShowOption(platform::CheckBox* chkOwn, platform::CheckBox* chkOther,
                              platform::PictureBox* pic, const QString& strText) {
    // One of the two read-outs always stays shown: turning off the last one turns the other
    // on, and its own handler shows it.
    if (chkOther->Value() == 0 && chkOwn->Value() == 0) {
        pic->Cls();
        chkOther->SetValue(1);
        return;
    }
    // Printed where the print position stands, without clearing first.
    if (chkOwn->Value() != 0)
        pic->Print(strText);
    else
        pic->Cls();
}

void frmMain::cmdAbout_Click() {
    about::frmAbout dlgAbout(this, m_services.urlOpener);
    dlgAbout.ShowModal();
}

// ---- Undo -----------------------------------------------------------------------------

void frmMain::mnuUndo_Click() {
    ApplyUndo(m_run.undo(), false);
}

void frmMain::mnuRedo_Click() {
    ApplyUndo(m_run.redo(), true);
}

void frmMain::ApplyUndo(const run::RunModel::UndoResult& result, bool bolRedo) {
    using Outcome = run::RunModel::Outcome;
    if (result.outcome == Outcome::Nothing)
        return;
    if (result.outcome == Outcome::TooManyLaps) {
        // After the caller has returned: an undo from assistive technology is not held
        // until the message box closes.
        QTimer::singleShot(0, this, [this] {
            m_services.messages.Show(this, u"元に戻せません。ラップが 255 個を超えます。"_s,
                                     platform::MessageIcon::Information);
        });
        return;
    }
    // The time a Reset threw away, given back (or taken again) by the model: a running run
    // goes on from its true elapsed time.
    if (m_run.isRunning())
        TickUpdate(m_commandTime.now());
    else if (result.splitShiftMs != 0 || result.lapShiftMs != 0)
        ShowStoppedTimes();

    const int intRecall = m_run.recallLap();
    lstLap->Clear();
    ListModelLaps();
    if (lstLap->ListCount() > 0)
        vscLap->SetMax(lstLap->ListCount() - 1);
    // A selected entry shows its own times; with none the boxes show what they showed.
    if (result.selected >= 0)
        lstLap->SetListIndex(result.selected);
    else
        ShowRecall(intRecall);
    if (result.command == record::UndoCommand::Reset) {
        if (bolRedo)
            m_runKeeper->resetRedone();
        else
            m_runKeeper->resetUndone();
    }
    WriteRunRecord();

    emit UndoApplied(run::UndoText(result.command, bolRedo));
}

void frmMain::UpdateUndoActions() {
    mnuUndo->setEnabled(m_run.canUndo());
    mnuRedo->setEnabled(m_run.canRedo());
}

void frmMain::ListModelLaps() {
    for (const int intLap : m_run.listedLaps())
        lstLap->AddItem(m_run.texts().strEntry[size_t(intLap)], intLap);
    ShowLapMarks();
}

void frmMain::ShowStoppedTimes() {
    picSplit->Cls();
    if (chkSplit->Value() != 0)
        picSplit->Print(SplitChannel().strText);
    picLap->Cls();
    if (chkLap->Value() != 0)
        picLap->Print(LapChannel().strText);
}

// ---- History of runs ------------------------------------------------------------------

void frmMain::OpenHistory() {
    m_historyWriter =
        std::make_unique<history::HistoryWriter>(history::HistoryFilePath(strSettingsPath));
    m_runKeeper = std::make_unique<history::RunKeeper>(*m_historyWriter);
    connect(m_historyWriter.get(), &history::HistoryWriter::trouble, this,
            &frmMain::TellHistoryTrouble);
    // The record follows what the history still lacks, after the command in progress (which
    // writes it at its end anyway) and once at the end of start-up.
    connect(m_historyWriter.get(), &history::HistoryWriter::unkeptChanged, this, [this] {
        if (bolHistoryRecordDue)
            return;
        bolHistoryRecordDue = true;
        QTimer::singleShot(0, this, [this] {
            bolHistoryRecordDue = false;
            if (bolBuilt)
                WriteRunRecord();
        });
    });
}

void frmMain::TellHistoryTrouble(history::WriteTrouble kind) {
    QString strText;
    switch (kind) {
    case history::WriteTrouble::Damaged:
        strText = u"履歴のファイルが壊れていたため、別の名前で残し、新しく作り直しました。"_s;
        break;
    case history::WriteTrouble::Unwritten:
        strText = u"計測の履歴を保存できません。計測は記録に残し、あとで保存し直します。"_s;
        break;
    case history::WriteTrouble::TooNew:
        strText = u"履歴のファイルは新しい版で作られているため、この版では書き込みません。"_s;
        break;
    }
    if (!bolEnded)
        emit RunRecordTrouble(strText);
}

void frmMain::KeepUnkeptRuns(const record::RunRecord& rec) {
    for (const record::UnkeptRunRecord& run : rec.unkept)
        m_historyWriter->keep(history::FromUnkeptRecord(run));
}

bool frmMain::EndRunInHistory() {
    ++intRecordHold; // one record at the end, if any
    m_runKeeper->ending(m_run, m_commandTime.now(), m_services.clock.WallClock());
    m_historyWriter->flush(HISTORY_END_WAIT_MS);
    --intRecordHold;
    if (m_historyWriter->unkept().isEmpty() || !m_record.Claimed())
        return true;
    // Only the runs: the window's own is among them now.
    record::RunRecord rec = MakeRunRecord();
    const record::RunRecord empty;
    run::RunModel().writeTo(rec);
    rec.intSelected = empty.intSelected;
    rec.intScrollMax = empty.intScrollMax;
    rec.intScrollValue = empty.intScrollValue;
    history::RecordStart(rec, std::nullopt);
    m_record.WriteLater(rec);
    m_record.Flush();
    return false;
}

// ---- History --------------------------------------------------------------------------

void frmMain::mnuHistory_Click() {
    if (!m_historyWindow) {
        m_historyWindow = new historywindow::HistoryWindow(
            m_services.messages, history::HistoryFilePath(strSettingsPath), this);
        m_historyWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_historyWindow, &historywindow::HistoryWindow::csvSaveRequested, this,
                [this](const QByteArray& bytes) {
                    SaveCsvThroughDialog([bytes] { return bytes; }, m_historyWindow);
                });
        // Runs the writer adds or takes out, and a fresh file after a damaged one.
        connect(m_historyWriter.get(), &history::HistoryWriter::changed, m_historyWindow,
                &historywindow::HistoryWindow::refresh);
        FeedHistoryWindow();
    }
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void frmMain::SaveCsvThroughDialog(std::function<QByteArray()> fnContent, QWidget* owner) {
    SaveThroughDialog({
        u"CSV保存"_s,
        u"CSVファイル (*.csv)|*.csv|All Files (*)|*"_s,
        u"csv"_s,
        laps::WithCsvExtension,
        std::move(fnContent),
        TableFileFailureText,
        {},
        owner,
    });
}

void frmMain::FeedHistoryWindow() {
    if (!m_historyWindow)
        return;
    history::KeptRun current = history::MakeKeptRun(m_run, m_services.clock.Tick(),
                                                    m_runKeeper->start(),
                                                    m_services.clock.WallClock());
    current.endedMs = 0; // it goes on
    m_historyWindow->setCurrentRun(current);
}
