// SPDX-License-Identifier: MIT
#include "ExitHook.h"

#include <QTest>

#include <cstdlib>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// Checks when the callback of a platform::ExitHook runs. Each row forks a child, because the exit
// under test ends the process it happens in; the child's callback writes a byte into a pipe, and
// the parent reads the pipe to its end, reaps the child and compares the bytes with the row.
class tst_ExitHook : public QObject {
    Q_OBJECT

private slots:
    void runsOnExitOnly_data();
    void runsOnExitOnly();
};

void tst_ExitHook::runsOnExitOnly_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("runs");
    QTest::newRow("exit() while the hook lives") << QStringLiteral("exit") << true;
    QTest::newRow("the hook gone before exit()") << QStringLiteral("gone") << false;
    QTest::newRow("exit() on another thread") << QStringLiteral("thread") << false;
    QTest::newRow("the program's own _Exit") << QStringLiteral("_Exit") << false;
    QTest::newRow("a second hook replaces the first") << QStringLiteral("second") << true;
}

void tst_ExitHook::runsOnExitOnly() {
    QFETCH(QString, how);
    QFETCH(bool, runs);
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        ::close(fds[0]);
        const int fd = fds[1];
        auto hook = std::make_unique<platform::ExitHook>([fd] { (void)!::write(fd, "1", 1); });
        if (how == QStringLiteral("gone"))
            hook.reset();
        // The new hook is built before the assignment destroys the old one, so the two overlap for
        // a moment; the expected output is still 2 alone.
        if (how == QStringLiteral("second"))
            hook = std::make_unique<platform::ExitHook>([fd] { (void)!::write(fd, "2", 1); });
        if (how == QStringLiteral("thread"))
            std::thread([] { std::exit(3); }).join();
        if (how == QStringLiteral("_Exit"))
            std::_Exit(3);
        std::exit(3);
    }
    ::close(fds[1]);
    QByteArray ran;
    char ch = 0;
    // The loop ends at end of file, which needs the parent's own write end closed first; left
    // open, it would block here.
    while (::read(fds[0], &ch, 1) == 1)
        ran.append(ch);
    ::close(fds[0]);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 3); // the status the exit gave stays
    QCOMPARE(ran, runs ? QByteArray(how == QStringLiteral("second") ? "2" : "1") : QByteArray());
}

QTEST_GUILESS_MAIN(tst_ExitHook)
#include "tst_ExitHook.moc"
