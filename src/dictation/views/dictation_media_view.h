// Puts the recorder's hidden page into the window: a page must sit in a shown window to run as a
// visible one. The view belongs to its page and goes with it. Neither the host nor the page is a stop
// of the focus chain or a part of what assistive technologies read.
#pragma once

#include <QPointer>
#include <QWidget>

namespace kelm {

class DictationPage;

class DictationMediaView : public QWidget {
    Q_OBJECT
public:
    explicit DictationMediaView(DictationPage *page, QWidget *parent = nullptr);

    DictationPage *page() const;
    // The page's own view, when it has one.
    QWidget *pageView() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepOutOfFocusChain(QWidget *widget);

    QPointer<DictationPage> m_page;
    QPointer<QWidget> m_view;
};

// Keeps the hidden capture page out of what a screen reader reads; once for the application.
void installDictationMediaAccessibility();

} // namespace kelm
