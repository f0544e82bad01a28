// The row that shows where Corvanta Access is and lets the owner choose another program.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kelm {

class AccessAppSelection : public QWidget {
    Q_OBJECT
public:
    explicit AccessAppSelection(QWidget *parent = nullptr);

    // Empty when Access was not found on this computer; the row says so.
    QString path() const { return m_path; }
    void setPath(const QString &path);

    // "Choose Access…": a file dialog for an executable; a cancelled dialog leaves the path. `chosen` runs
    // once a program has been chosen.
    void choose(std::function<void()> chosen = {});

signals:
    void pathChanged(const QString &path);

private:
    QString m_path;
    QLabel *m_label;
    QPushButton *m_choose;
};

} // namespace kelm
