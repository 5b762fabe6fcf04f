#pragma once
// Keeps the program to one running instance per user: the first start listens on a local socket named
// after the application; a later start finds it there, asks it to come to the front and ends.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance runs and has been asked to come to the front; `beforeHandOver` runs
    // once it is known to run, before it is asked.
    bool handOverToRunning(const std::function<void()>& beforeHandOver = {});
    // Makes this the running instance; false when another instance answers on the socket (one started
    // at the same moment: hand over to it) or when the socket cannot be set up (the program then runs
    // without the guard).
    bool listen();

signals:
    // Another start asked this instance to come to the front.
    void activationRequested();

private:
    QString cName;
    QLocalServer cServer;
};
