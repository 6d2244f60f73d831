// SPDX-License-Identifier: MIT
#include "frmMain.h"

#include "AtomicFile.h"
#include "InputTime.h"
#include "LapTable.h"
#include "LapText.h"
#include "Logging.h"
#include "ProgramIcon.h"
#include "ProgramVersion.h"
#include "RestoreRule.h"
#include "SettingsFile.h"
#include "SettingsFormat.h"
#include "TimeOfDay.h"
#include "Units.h"
#include "cCommonDlg.h"
#include "frmAbout.h"

#include "FixedSizeHints.h"
#include "FrameTicker.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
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

frmMain::frmMain(const Services& services) : m_services(services) {
    lngFloorTick = m_services.clock.Tick(); // no input is older than the window
    m_pump = std::make_unique<platform::EventPump>(this);
    strTimeFormat = platform::TimeFormatWithSeconds(QLocale::system());
    BuildControls();
    BuildLapMenu();
    WireEvents();
    Form_Load();
    OpenRunRecord();
    bolBuilt = true;
}

frmMain::~frmMain() = default;

void frmMain::BuildControls() {
    setObjectName(u"frmMain"_s);
    setWindowTitle(u"ゾラキ-J　"_s + platform::ProgramVersion());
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
    Label2[0] = MakeLabel(this, u"Label2_0"_s, u"Split"_s, TwipsRect(0, 120, 1080, 585), fontBig);
    Label2[1] = MakeLabel(this, u"Label2_1"_s, u"Lap"_s, TwipsRect(0, 840, 1035, 555), fontBig);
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
    Label5[0] =
        MakeLabel(this, u"Label5_0"_s, u"LAP"_s, TwipsRect(5160, 3360, 735, 375), fontRecall);
    Label5[1] =
        MakeLabel(this, u"Label5_1"_s, u"SPLIIT"_s, TwipsRect(5160, 3000, 1020, 360), fontRecall);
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
    connect(mnuCsvSave, &QAction::triggered, this, &frmMain::mnuCsvSave_Click);
    connect(mnuSheetCopy, &QAction::triggered, this, &frmMain::mnuSheetCopy_Click);
    connect(m_pump.get(), &platform::EventPump::Exposed, this, &frmMain::Form_Exposed);
}

// ---- Start-up and exit ----------------------------------------------------------------

void frmMain::Form_Load() {
    chLap.strText = ZERO;
    chSplit.strText = ZERO;
    picSplit->Print(chSplit.strText);
    picLap->Print(chLap.strText);
    bytStopped = 1;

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
    // A close that someone chose: the next start begins afresh.
    m_record.Remove();
    m_record.Release();
    EndSession();
}

void frmMain::EndKeepingRecord() {
    if (bolEnded)
        return;
    SaveSettings();
    // Nobody chose to end the run: it waits in its record for the next start.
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
    const QByteArray bytRecord = settings::FormatSettingsRecord(chkSplit->Value(), chkLap->Value(),
                                                                chkEsp->Value(), chkUS->Value());
    if (!settings::WriteSettingsFile(strSettingsPath, bytRecord))
        m_services.messages.Show(this, u"データを保存できませんでした"_s,
                                 platform::MessageIcon::Critical);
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
    for (const int intNumber : m_record.TakeLeftRecords()) {
        const record::RecordRead read = m_record.ReadNumber(intNumber);
        if (read.outcome == record::ReadOutcome::None)
            continue;
        if (read.outcome == record::ReadOutcome::Bad) {
            // Kept for whoever wants to look at it, and not offered again.
            m_record.MoveAsideNumber(intNumber);
            m_services.messages.Show(this, u"前回の記録を読み込めませんでした。"_s,
                                     platform::MessageIcon::Warning);
            continue;
        }
        QString strQuestion = u"前回の計測は正常に終了しませんでした。\r\n記録を復元しますか?"_s;
        const record::Moment now{m_services.clock.Tick(), m_services.bootInfo.WallMs(),
                                 m_services.bootInfo.BootId()};
        if (record::RestoreRun(read.rec, now).bolClockBack)
            strQuestion +=
                u"\r\n(時計が記録の時刻より前に戻っているため、停止した状態で復元します。)"_s;
        const platform::Answer answer =
            m_services.messages.Ask(this, strQuestion, platform::DefaultAnswer::Yes);
        if (answer == platform::Answer::No) {
            // Its number is free again: the lowest free one is this copy's.
            if (m_record.RemoveNumber(intNumber) &&
                (!m_record.Claimed() || intNumber < m_record.Number()))
                m_record.MoveTo(intNumber);
        } else if (answer == platform::Answer::Yes) {
            m_record.Adopt(intNumber);
            RestoreRunRecord(read.rec);
            bolRestored = true;
            break;
        }
        // Closed without an answer: the record waits for the next start.
    }
    m_record.ReleaseLeft();
    if (!m_record.Claimed())
        TellRunRecordUnkept();
    else if (bolRestored)
        WriteRunRecord();
}

void frmMain::RestoreRunRecord(const record::RunRecord& rec) {
    // The time of the answer, not of the question: the run went on while it was open.
    const qint64 lngTick = m_services.clock.Tick();
    const record::RestoredRun run = record::RestoreRun(
        rec, {lngTick, m_services.bootInfo.WallMs(), m_services.bootInfo.BootId()});
    Slots.bytLapCount = quint8(rec.intLapCount);
    for (size_t n = 1; n <= size_t(laps::MAX_LAPS); ++n) {
        Slots.strEntry[n] = rec.lapSlots[n].strEntry;
        Slots.strLapAt[n] = rec.lapSlots[n].strLapAt;
        Slots.strSplitAt[n] = rec.lapSlots[n].strSplitAt;
        // The record keeps the instant; the offset is the one in force at that instant here.
        Slots.dtmMarkedAt[n] = QDateTime();
        if (const std::optional<qint64>& lngMarkWallMs = rec.lapSlots[n].lngMarkWallMs) {
            const QDateTime dtmLocal = QDateTime::fromMSecsSinceEpoch(*lngMarkWallMs);
            Slots.dtmMarkedAt[n] = dtmLocal.toOffsetFromUtc(dtmLocal.offsetFromUtc());
        }
    }
    for (const record::ListEntryRecord& entry : rec.entries)
        lstLap->AddItem(entry.strText, entry.intLap);
    ShowLapMarks();
    vscLap->SetMax(rec.intScrollMax);
    vscLap->SetValue(rec.intScrollValue);
    lstLap->SetListIndex(rec.intSelected);
    picLLap->Cls();
    picLSplit->Cls();
    if (!rec.strRecallUpper.isEmpty())
        picLLap->Print(rec.strRecallUpper);
    if (!rec.strRecallLower.isEmpty())
        picLSplit->Print(rec.strRecallLower);

    chSplit = run.chSplit;
    chLap = run.chLap;
    lngNow = lngTick;
    lngElapsed = chLap.lngElapsed;
    lngFloorTick = std::max(lngFloorTick, lngTick);
    picSplit->Cls();
    if (chkSplit->Value() != 0)
        picSplit->Print(chSplit.strText);
    picLap->Cls();
    if (chkLap->Value() != 0)
        picLap->Print(chLap.strText);
    if (!run.bolRunning)
        return;
    bytStopped = 0;
    bytRunning = 1;
    cmdStop->SetDefault();
    tmrTikor->SetEnabled(true);
    // The update loop runs inside a handler, as Start's does: the first one after start-up.
    // A timer, not a posted call: posted events wait while a posted call's handler runs.
    QTimer::singleShot(1, Qt::PreciseTimer, this, &frmMain::GoOnRunning);
}

void frmMain::GoOnRunning() {
    if (bolEnded || bytStopped == 1 || intLoopDepth > 0)
        return;
    tmrTime->Wake();
    loopMain();
}

record::RunRecord frmMain::MakeRunRecord() {
    const auto channel = [](const engine::cTimeChannel& ch) {
        return record::ChannelRecord{ch.lngStart, ch.lngCarry, ch.lngElapsed, ch.strText};
    };
    record::RunRecord rec;
    rec.bolRunning = bytStopped == 0;
    // The latest tick the window took: that of the command now being recorded.
    rec.lngWrittenTick = lngFloorTick;
    rec.strBootId = m_services.bootInfo.BootId();
    rec.lngWrittenWallMs = m_services.bootInfo.WallMs();
    rec.split = channel(chSplit);
    rec.lap = channel(chLap);
    rec.intLapCount = Slots.bytLapCount;
    for (int i = 0; i < lstLap->ListCount(); ++i)
        rec.entries.append({lstLap->ItemData(i), lstLap->List(i)});
    rec.intSelected = lstLap->ListIndex();
    rec.intScrollMax = vscLap->Max();
    rec.intScrollValue = vscLap->Value();
    rec.strRecallUpper = picLLap->Text();
    rec.strRecallLower = picLSplit->Text();
    for (size_t n = 1; n <= size_t(laps::MAX_LAPS); ++n) {
        std::optional<qint64> lngMarkWallMs;
        if (Slots.dtmMarkedAt[n].isValid())
            lngMarkWallMs = Slots.dtmMarkedAt[n].toMSecsSinceEpoch();
        rec.lapSlots[n] = {Slots.strEntry[n], Slots.strLapAt[n], Slots.strSplitAt[n],
                           lngMarkWallMs};
    }
    return rec;
}

void frmMain::WriteRunRecord() {
    if (intRecordHold > 0 || bolEnded || !m_record.Claimed())
        return;
    // Stopped at zero with an empty list there is nothing to lose.
    if (bytStopped == 1 && chSplit.lngElapsed == 0 && chLap.lngElapsed == 0 &&
        lstLap->ListCount() == 0) {
        m_record.RemoveLater();
    } else {
        m_record.WriteLater(MakeRunRecord());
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

qint64 frmMain::CommandTick(platform::CommandButton* cmd) {
    const quint64 ulngStamp = cmd->TakeInputStamp();
    const std::optional<qint64> lngArrival = cmd->TakeInputTick();
    const qint64 lngDelivery = m_services.clock.Tick();
    qint64 lngTick = lngDelivery;
    if (lngArrival) {
        // Already on the tick: no later than now, no earlier than the latest pass.
        lngTick = std::max(lngFloorTick, std::min(*lngArrival, lngDelivery));
    } else if (const std::optional<qint64> lngOffsetUs = m_services.clock.InputStampOffsetUs()) {
        lngTick = platform::InputStampTick(ulngStamp, lngDelivery, *lngOffsetUs, lngFloorTick)
                      .value_or(lngDelivery);
    }
    lngFloorTick = std::max(lngFloorTick, lngTick);
    return lngTick;
}

void frmMain::cmdOn_Click() {
    const qint64 lngTick = CommandTick(cmdOn);
    PlayCommandSound();
    cmdStop->SetDefault();
    if (bytRunning == 1)
        return;
    chSplit.Resume(lngTick);
    chLap.Resume(lngTick);
    tmrTikor->SetEnabled(true);
    tmrTime->Wake(); // the clock timer applies the tick timer's rule from its next frame on
    bytStopped = 0;
    bytRunning = 1;
    WriteRunRecord();
    emit RunStarted();
    loopMain();
}

void frmMain::cmdStop_Click() {
    // The read-outs freeze at the pass of the press; no later pass changes them.
    const qint64 lngTick = CommandTick(cmdStop);
    const bool bolWasRunning = bytStopped == 0;
    if (bolWasRunning)
        TickUpdate(lngTick);
    PlayCommandSound();
    cmdOn->SetDefault();
    bytRunning = 0;
    tmrTikor->SetEnabled(false);
    bytStopped = 1;
    m_pump->Interrupt(); // a hidden window's pump waits for no frame: the loop ends now
    WriteRunRecord();
    if (bolWasRunning)
        emit RunStopped();
}

void frmMain::cmdReset_Click() {
    const qint64 lngTick = CommandTick(cmdReset);
    chSplit.Restart(0);
    lngNow = 0;
    lngElapsed = 0;
    chSplit.strText = ZERO;
    chLap.Restart(0);
    picSplit->Cls();
    picLap->Cls();
    picSplit->Print(ZERO);
    picLap->Print(ZERO);
    ++intRecordHold; // one record, once the reset is complete
    cmdAdel_Click();
    --intRecordHold;
    // Also while running: a lap marked before the next pass must not record the time from
    // before the reset.
    chLap.strText = ZERO;
    if (bytStopped != 1) {
        chSplit.lngStart = lngTick;
        chLap.lngStart = lngTick;
    }
    WriteRunRecord();
    emit ResetDone();
}

void frmMain::cmdLap_Click() {
    // The mark's own pass: what it records, and where the next lap begins.
    const qint64 lngTick = CommandTick(cmdLap);
    if (bytStopped != 1)
        TickUpdate(lngTick);
    PlayCommandSound();
    if (bytStopped != 1 && Slots.CanRecord()) {
        RecordLap();
        WriteRunRecord();
    }
}

// ---- Commands from outside the window ------------------------------------------------

void frmMain::Press(remote::Command command, qint64 lngArrivalTick) {
    switch (remote::ButtonCommand(command, bytStopped == 0)) {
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
    const auto elapsed = [&](const engine::cTimeChannel& ch) {
        return bytStopped == 0 ? ch.lngCarry + (lngTick - ch.lngStart) : ch.lngElapsed;
    };
    return {bytStopped == 0, elapsed(chSplit), elapsed(chLap), int(Slots.bytLapCount)};
}

// ---- Update drivers -------------------------------------------------------------------

void frmMain::loopMain() {
    ++intLoopDepth;
    while (bytStopped != 1 && !bolEnded) {
        m_pump->Run();
        // A Stop handled in the pump has made the last pass of the run.
        if (bolEnded || bytStopped == 1)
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
    lngNow = lngTick;
    lngFloorTick = std::max(lngFloorTick, lngTick);
    chSplit.UpdateChannel(lngNow);
    lngElapsed = chSplit.lngElapsed;
    if (chkSplit->Value() == 1) {
        picSplit->Cls();
        picSplit->Print(chSplit.strText);
    }
    chLap.UpdateChannel(lngNow);
    lngElapsed = chLap.lngElapsed;
    if (chkLap->Value() == 1) {
        picLap->Cls();
        picLap->Print(chLap.strText);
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
    if (bytStopped == 0) {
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
        tmrTime->SleepFor(1000);
        return;
    }
    if (lngTick >= lngClockDueTick || lngTick < lngClockSetTick) {
        const QTime timeNow = m_services.clock.TimeOfDay();
        picTime->Cls();
        picTime->Print(QLocale::system().toString(timeNow, strTimeFormat));
        lngClockSetTick = lngTick;
        lngClockDueTick = lngTick + (1000 - timeNow.msec());
    }
    tmrTikor->SetEnabled(bytStopped == 0 && chkEsp->Value() == 1);
    // While stopped nothing else can change: sleep until the next second.
    if (bytStopped == 1)
        tmrTime->SleepFor(int(lngClockDueTick - lngTick));
}

// ---- Lap log --------------------------------------------------------------------------

void frmMain::RecordLap() {
    chLap.Restart(lngNow); // from the mark's own pass; strText keeps that pass's time
    const int n = ++Slots.bytLapCount;
    if (const auto strEntry = laps::MakeEntryText(n, chSplit.strText, chLap.strText,
                                                  chkSplit->Value(), chkLap->Value()))
        Slots.strEntry[size_t(n)] = *strEntry;
    lstLap->AddItem(Slots.strEntry[size_t(n)], n);
    // After a deletion the list is shorter than the lap count: the new entry is the last.
    const int intPosition = lstLap->ListCount() - 1;
    lstLap->SetListIndex(intPosition);
    Slots.strLapAt[size_t(n)] = chLap.strText;
    Slots.strSplitAt[size_t(n)] = chSplit.strText;
    // The wall clock at the mark's own tick, not at the moment this line runs.
    const QDateTime dtmWall = m_services.clock.WallClock();
    Slots.dtmMarkedAt[size_t(n)] = dtmWall.addMSecs(lngNow - m_services.clock.Tick());
    ShowLapMarks();
    ShowRecall(n);
    vscLap->SetMax(lstLap->ListIndex());
    vscLap->SetValue(lstLap->ListIndex());
    picSplit->AnnounceNow();
    picLap->AnnounceNow();
    emit LapRecorded(n, Slots.strEntry[size_t(n)]);
}

void frmMain::ShowRecall(int intLap) {
    // The upper box sits beside "SPLIIT", the lower one beside "LAP".
    picLLap->Cls();
    picLSplit->Cls();
    picLLap->Print(Slots.strSplitAt[size_t(intLap)]);
    picLSplit->Print(Slots.strLapAt[size_t(intLap)]);
}

void frmMain::lstLap_Click() {
    const int intIndex = lstLap->ListIndex();
    if (intIndex < 0) {
        picLLap->Cls();
        picLSplit->Cls();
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
        picLLap->Cls();
        picLSplit->Cls();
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
    if (bytStopped == 1)
        cmdOn->SetDefault();
    else
        cmdStop->SetDefault();
}

void frmMain::cmdDel_Click() {
    if (lstLap->RemoveItem(lstLap->ListIndex()))
        ShowLapMarks();
    WriteRunRecord();
}

void frmMain::cmdAdel_Click() {
    lstLap->Clear();
    Slots.DeleteAll();
    WriteRunRecord();
}

QList<int> frmMain::ListedLaps() const {
    QList<int> colLaps;
    colLaps.reserve(lstLap->ListCount());
    for (int i = 0; i < lstLap->ListCount(); ++i)
        colLaps.append(lstLap->ItemData(i));
    return colLaps;
}

void frmMain::ShowLapMarks() {
    // Not by colour alone: a solid frame and 速 for the fastest, a dashed one and 遅 for the
    // slowest.
    static const platform::ListBox::ItemMark FASTEST = {
        u"速"_s, QColor(0, 115, 55), QColor(214, 240, 221), Qt::SolidLine, u"最速のラップ"_s};
    static const platform::ListBox::ItemMark SLOWEST = {
        u"遅"_s, QColor(200, 55, 20), QColor(255, 226, 210), Qt::DashLine, u"最遅のラップ"_s};
    const laps::cLapMarks marks = laps::FindLapMarks(Slots, ListedLaps());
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
    const auto failure = [this, &request](const QString& strTarget, const QString& strReason) {
        m_services.messages.Show(this, request.fnFailureText(strTarget, strReason),
                                 platform::MessageIcon::Information);
    };
    const QString strCurrent = m_services.paths.CurrentDirectory();
    QString strPath;
    {
        dialogs::cCommonDlg dlgSave(m_services.fileDialog, strCurrent);
        dlgSave.SetForm(this);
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
        if (!m_services.messages.AskYesNo(this, strQuestion))
            return;
    }
    const QByteArray bytContent = request.fnContent();
    QString strReason;
    if (!platform::WriteFileAtomically(strTarget, bytContent, &strReason)) {
        qCWarning(platform::lcFiles).nospace().noquote()
            << "Cannot write " << strTarget << ": " << strReason;
        failure(strTarget, strReason);
    }
}

void frmMain::lstLap_ContextMenu(const QPoint& ptGlobal) {
    mnuLap->exec(ptGlobal);
}

void frmMain::mnuCsvSave_Click() {
    SaveThroughDialog({
        u"CSV保存"_s,
        u"CSVファイル (*.csv)|*.csv|All Files (*)|*"_s,
        u"csv"_s,
        laps::WithCsvExtension,
        [this] { return laps::LapCsvBytes(Slots, ListedLaps()); },
        [](const QString& strTarget, const QString& strReason) {
            const QString strFile =
                strTarget.isEmpty() ? u"ファイル"_s : QDir::toNativeSeparators(strTarget);
            return u"%1を保存できませんでした: %2"_s.arg(strFile, strReason);
        },
    });
}

void frmMain::mnuSheetCopy_Click() {
    const QString strText = laps::LapSheetText(Slots, ListedLaps());
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(strText);
}

// ---- Options --------------------------------------------------------------------------

void frmMain::chkSplit_Click() {
    ApplySplitOption();
}

void frmMain::chkLap_Click() {
    ApplyLapOption();
}

void frmMain::ApplySplitOption() {
    ApplyShowOption(chkSplit, chkLap, picSplit, chSplit.strText);
}

void frmMain::ApplyLapOption() {
    ApplyShowOption(chkLap, chkSplit, picLap, chLap.strText);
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
