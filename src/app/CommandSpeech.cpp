// SPDX-License-Identifier: MIT
#include "CommandSpeech.h"

#include "LapText.h"
#include "MainWindow.h"

using namespace Qt::StringLiterals;

CommandSpeech::CommandSpeech(MainWindow& form) : QObject(&form), m_form(form), m_announcer(&form) {
    using platform::CommandButton;
    connect(&form, &MainWindow::runStarted, this, [this] { m_announcer.announce(u"Start"_s); });
    connect(&form, &MainWindow::runStopped, this, &CommandSpeech::runStopped);
    connect(&form, &MainWindow::lapRecorded, this,
            [this](int lap, const QString&) { lapRecorded(lap); });
    connect(&form, &MainWindow::resetDone, this, [this] { m_announcer.announce(u"Reset"_s); });
    connect(&form, &MainWindow::undoApplied, this,
            [this](const QString& what) { m_announcer.announce(what); });
    connect(&form, &MainWindow::runRestored, this,
            [this] { m_announcer.announce(u"計測中 %1"_s.arg(m_form.splitChannel().text)); });
    // Pressed comes before the click, and so before the window's handler.
    connect(form.deleteButton, &CommandButton::pressed, this, [this] {
        m_countBefore = m_form.lapList->entryCount();
        const int index = m_form.lapList->selectedIndex();
        m_lapBefore = index >= 0 ? m_form.lapList->itemData(index) : 0;
    });
    connect(form.deleteButton, &CommandButton::triggered, this, &CommandSpeech::deleted);
    connect(form.deleteAllButton, &CommandButton::triggered, this,
            [this] { m_announcer.announce(u"全削除"_s); });
    connect(form.copyButton, &CommandButton::triggered, this,
            [this] { m_announcer.announce(u"コピー"_s); });
    connect(form.copyAllButton, &CommandButton::triggered, this,
            [this] { m_announcer.announce(u"全コピー"_s); });
    connect(form.copyForSheetAction, &QAction::triggered, this,
            [this] { m_announcer.announce(u"表計算用にコピー"_s); });
    connect(form.searchButton, &CommandButton::triggered, this, &CommandSpeech::searched);
    connect(form.showSplitOption, &platform::CheckBox::valueChanged, this,
            [this] { showOptionClicked(m_form.showSplitOption, m_form.showLapOption); });
    connect(form.showLapOption, &platform::CheckBox::valueChanged, this,
            [this] { showOptionClicked(m_form.showLapOption, m_form.showSplitOption); });
}

void CommandSpeech::runStopped() {
    m_announcer.announce(u"Stop %1"_s.arg(m_form.splitChannel().text));
}

void CommandSpeech::lapRecorded(int lap) {
    const laps::LapSlots& lapSlots = m_form.lapSlots();
    m_announcer.announce(u"Lap %1 %2"_s.arg(lap).arg(lapSlots.lapAt[size_t(lap)]));
}

void CommandSpeech::deleted() {
    // A press with nothing selected deletes nothing, and says nothing.
    if (m_form.lapList->entryCount() < m_countBefore)
        m_announcer.announce(u"削除 %1"_s.arg(m_lapBefore));
}

void CommandSpeech::searched() {
    // Only a search that found its entry: a failed one says so in its message box.
    const std::optional<int> target = laps::searchIndex(m_form.searchBox->text());
    const int index = m_form.lapList->selectedIndex();
    if (target && *target >= 0 && index >= 0 && m_form.lapList->itemData(index) == *target + 1)
        m_announcer.announce(m_form.lapList->selectedText());
}

void CommandSpeech::showOptionClicked(platform::CheckBox* own, platform::CheckBox* other) {
    // The user can only turn a box on while the other one is on too: one that comes on while
    // the other is off was turned on by the rule that keeps one read-out shown, unasked.
    if (own->value() != 0 && other->value() == 0)
        m_announcer.announce(u"%1 オン"_s.arg(own->widget()->text()));
}
