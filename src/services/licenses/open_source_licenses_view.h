// The licence notices window's content: a searchable list of the bundled components and the full licence
// text of the selected one. Reads the index each time it is shown and a component's files each time it is
// selected; caches nothing.
#pragma once

#include "services/licenses/open_source_notice.h"
#include "ui/text/announced_label.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QSortFilterProxyModel;
class QSplitter;
class QStandardItemModel;

namespace kelm {

class OpenSourceLicensesView : public QWidget {
    Q_OBJECT
public:
    static inline const QString unavailableText =
        QStringLiteral("License notices are unavailable in this build. Please reinstall Corvanta Kelm.");
    static inline const QString unreadableText =
        QStringLiteral("This license notice could not be read. Please reinstall Corvanta Kelm.");
    static inline const QString initialText = QStringLiteral("Select a component to read its license.");

    // The notices of the running bundle.
    explicit OpenSourceLicensesView(QWidget *parent = nullptr);
    // Notices read from `directory`; none stands for a bundle without resources.
    explicit OpenSourceLicensesView(std::optional<QString> directory, QWidget *parent = nullptr);

    const QList<OpenSourceNotice> &notices() const { return m_notices; }
    std::optional<QString> selectedID() const { return m_selectedID; }
    QString text() const { return m_text; }
    std::optional<QString> error() const { return m_error; }
    // The titles the list shows now, in order.
    QStringList visibleTitles() const;

    void setSearch(const QString &search);
    void select(const std::optional<QString> &id);
    // Reads the index again and selects its first component.
    void load();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Wide enough for a line of the notices, as they were wrapped, without a scroll bar.
    int textPaneWidth() const;
    void showText(const QString &text);
    // The list shows the selected component as chosen while the search lists it, and none otherwise.
    void showSelectionInList();

    std::optional<QString> m_directory;
    QList<OpenSourceNotice> m_notices;
    std::optional<QString> m_selectedID;
    QString m_text;
    std::optional<QString> m_error;
    bool m_followingModel = false; // the list's selection moves with the filter or the model, not a person

    ui::AnnouncedLabel *m_errorLabel = nullptr;
    QSplitter *m_split = nullptr;
    bool m_splitMoved = false; // a person dragged the split; resizing keeps their sizes
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
    QPlainTextEdit *m_textView = nullptr;
};

} // namespace kelm
