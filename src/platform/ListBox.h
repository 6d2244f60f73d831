// SPDX-License-Identifier: MIT
#pragma once

#include <QListWidget>

namespace platform {

// The toolkit's list box: unsorted, single selection. ListIndex is the selected position
// (-1: none). Setting it to another position raises Click, as does the user selecting an
// entry with the mouse or the keyboard; nothing else raises an event. After RemoveItem or
// Clear nothing is selected. Every entry carries a number of its own (ItemData).
//
// A selection set from code moves no focus: assistive technology hears it as a selection
// change, and hears of a focused entry only while the list has the focus (the keyboard's
// current entry exists only then). Focus into the list names the selected entry.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);

    void AddItem(const QString& strItem, int intItemData = 0);
    bool RemoveItem(int intIndex);
    void Clear();
    int ListCount() const { return count(); }
    int ListIndex() const;
    bool SetListIndex(int intIndex);
    // The selected entry's text; "" when nothing is selected.
    QString Text() const;
    QString List(int intIndex) const;
    int ItemData(int intIndex) const;

signals:
    void Click();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SelectQuietly(int intIndex);
    void SetCurrentQuietly(const QModelIndex& index);
    void AnnounceCurrentLater();
    void AnnounceCurrent();

    bool m_bolSetting = false;
    int m_intSelected = -1; // the selection as last raised or set
    bool m_bolAnnounceQueued = false;
    QPersistentModelIndex m_indexAnnounced; // the entry last told as focused
};

} // namespace platform
