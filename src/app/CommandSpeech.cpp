// SPDX-License-Identifier: MIT
#include "CommandSpeech.h"

#include "LapText.h"
#include "MainWindow.h"

using namespace Qt::StringLiterals;

CommandSpeech::CommandSpeech(frmMain& form) : QObject(&form), m_form(form), m_announcer(&form) {
    using platform::CommandButton;
    connect(&form, &frmMain::RunStarted, this, [this] { m_announcer.Announce(u"Start"_s); });
    connect(&form, &frmMain::RunStopped, this, &CommandSpeech::RunStopped);
    connect(&form, &frmMain::LapRecorded, this,
            [this](int intLap, const QString&) { LapRecorded(intLap); });
    connect(&form, &frmMain::ResetDone, this, [this] { m_announcer.Announce(u"Reset"_s); });
    connect(&form, &frmMain::UndoApplied, this,
            [this](const QString& strWhat) { m_announcer.Announce(strWhat); });
    connect(&form, &frmMain::RunRestored, this,
            [this] { m_announcer.Announce(u"計測中 %1"_s.arg(m_form.SplitChannel().strText)); });
    // Pressed comes before the click, and so before the window's handler.
    connect(form.cmdDel, &CommandButton::pressed, this, [this] {
        m_intCountBefore = m_form.lstLap->ListCount();
        const int intIndex = m_form.lstLap->ListIndex();
        m_intLapBefore = intIndex >= 0 ? m_form.lstLap->ItemData(intIndex) : 0;
    });
    connect(form.cmdDel, &CommandButton::Click, this, &CommandSpeech::Deleted);
    connect(form.cmdAdel, &CommandButton::Click, this,
            [this] { m_announcer.Announce(u"全削除"_s); });
    connect(form.cmdCopy, &CommandButton::Click, this,
            [this] { m_announcer.Announce(u"コピー"_s); });
    connect(form.cmdAC, &CommandButton::Click, this,
            [this] { m_announcer.Announce(u"全コピー"_s); });
    connect(form.mnuSheetCopy, &QAction::triggered, this,
            [this] { m_announcer.Announce(u"表計算用にコピー"_s); });
    connect(form.cmdSea, &CommandButton::Click, this, &CommandSpeech::Searched);
    connect(form.chkSplit, &platform::CheckBox::Click, this,
            [this] { ShowOptionClicked(m_form.chkSplit, m_form.chkLap); });
    connect(form.chkLap, &platform::CheckBox::Click, this,
            [this] { ShowOptionClicked(m_form.chkLap, m_form.chkSplit); });
}

void CommandSpeech::RunStopped() {
    m_announcer.Announce(u"Stop %1"_s.arg(m_form.SplitChannel().strText));
}

void CommandSpeech::LapRecorded(int intLap) {
    const laps::cLapSlots& lapSlots = m_form.LapSlots();
    m_announcer.Announce(u"Lap %1 %2"_s.arg(intLap).arg(lapSlots.strLapAt[size_t(intLap)]));
}

void CommandSpeech::Deleted() {
    // A press with nothing selected deletes nothing, and says nothing.
    if (m_form.lstLap->ListCount() < m_intCountBefore)
        m_announcer.Announce(u"削除 %1"_s.arg(m_intLapBefore));
}

void CommandSpeech::Searched() {
    // Only a search that found its entry: a failed one says so in its message box.
    const std::optional<int> intTarget = laps::SearchIndex(m_form.txtSea->Text());
    const int intIndex = m_form.lstLap->ListIndex();
    if (intTarget && *intTarget >= 0 && intIndex >= 0 &&
        m_form.lstLap->ItemData(intIndex) == *intTarget + 1)
        m_announcer.Announce(m_form.lstLap->Text());
}

void CommandSpeech::ShowOptionClicked(platform::CheckBox* chkOwn, platform::CheckBox* chkOther) {
    // The user can only turn a box on while the other one is on too: one that comes on while
    // the other is off was turned on by the rule that keeps one read-out shown, unasked.
    if (chkOwn->Value() != 0 && chkOther->Value() == 0)
        m_announcer.Announce(u"%1 オン"_s.arg(chkOwn->Widget()->text()));
}
