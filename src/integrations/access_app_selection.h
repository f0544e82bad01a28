// The row that shows where Corvanta Access is and lets the owner choose another program.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kelm {

class AccessAppSelection : public QWidget {
    Q_OBJECT
public:
    explicit AccessAppSelection(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);

    // "Choose Access…": a file dialog for an executable; a cancelled dialog leaves the path.
    void choose();

signals:
    void pathChanged(const QString &path);

private:
    QString m_path;
    QLabel *m_label;
    QPushButton *m_choose;
};

} // namespace kelm
