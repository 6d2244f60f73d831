// SPDX-License-Identifier: MIT
#include "HistorySchema.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using history::SchemaOutcome;

// Runs history::prepareSchema on real SQLite files in a temporary folder and checks both its
// answer and what it leaves in the file. A new file must come out Ready, with tables that take
// rows, and be Ready again when reopened; foreign, damaged or later files must give their outcome
// with their bytes unchanged. Each case opens the file through open(), whose guard closes the
// connection at the end of its scope.
class tst_HistorySchema : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Makes the connection names unique (c1, c2, ...): addDatabase with a name already in use
    // replaces that connection.
    int m_connections = 0;

    // A connection of its own per call, closed with the returned guard.
    struct Connection {
        QString name;
        QSqlDatabase db;
        // removeDatabase needs that no QSqlDatabase copy of the connection is left, so the member
        // is overwritten with an empty one first.
        ~Connection() {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
    };
    std::unique_ptr<Connection> open(const QString& path) {
        auto connection = std::make_unique<Connection>();
        connection->name = u"c%1"_s.arg(++m_connections);
        connection->db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection->name);
        connection->db.setDatabaseName(path);
        // QVERIFY2 returns without a value when it fails, which a function returning a pointer
        // can't do; the lambda takes that return, so the connection is handed back even if it
        // didn't open.
        [&] { QVERIFY2(connection->db.open(), qPrintable(path)); }();
        return connection;
    }
    static int userVersion(QSqlDatabase& db) {
        QSqlQuery query(db);
        return query.exec(u"PRAGMA user_version"_s) && query.next() ? query.value(0).toInt() : -1;
    }

private slots:
    void pathIsBesideTheSettings() {
        QCOMPARE(history::historyFilePath(u"/home/u/.config/zoraki-j/data.ini"_s),
                 u"/home/u/.config/zoraki-j/history.sqlite"_s);
    }

    void newFileGetsTablesAndStaysReady() {
        const QString path = m_dir.filePath(u"new.sqlite"_s);
        {
            auto c = open(path);
            QCOMPARE(history::prepareSchema(c->db), SchemaOutcome::Ready);
            QCOMPARE(userVersion(c->db), history::SchemaVersion);
            QSqlQuery insert(c->db);
            QVERIFY(insert.exec(u"INSERT INTO run VALUES (1, 0, 32400, 5, 5, 1, 5, 5)"_s));
            QVERIFY(insert.exec(u"INSERT INTO lap VALUES (1, 1, 5, 5, 0)"_s));
        }
        // Opened again: nothing is made anew, the run is still there, and a run's laps go
        // with it.
        auto c = open(path);
        QCOMPARE(history::prepareSchema(c->db), SchemaOutcome::Ready);
        QSqlQuery query(c->db);
        QVERIFY(query.exec(u"DELETE FROM run WHERE id = 1"_s));
        QVERIFY(query.exec(u"SELECT count(*) FROM lap"_s) && query.next());
        QCOMPARE(query.value(0).toInt(), 0);
    }

    void filesThatAreNotOurs_data() {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<SchemaOutcome>("outcome");
        QTest::newRow("not a database")
            << QByteArray() << QByteArray(4096, 'x') << SchemaOutcome::Damaged;
        QTest::newRow("tables of another program")
            << "CREATE TABLE notes (t TEXT)"_ba << QByteArray() << SchemaOutcome::Damaged;
        QTest::newRow("our version without its tables")
            << "PRAGMA user_version = 1"_ba << QByteArray() << SchemaOutcome::Damaged;
        QTest::newRow("a later version")
            << "PRAGMA user_version = 99"_ba << QByteArray() << SchemaOutcome::TooNew;
    }
    void filesThatAreNotOurs() {
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, bytes);
        QFETCH(SchemaOutcome, outcome);
        // The row's name doubles as the file name, so the rows don't meet each other's files.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        } else {
            auto c = open(path);
            QSqlQuery query(c->db);
            QVERIFY(query.exec(QString::fromUtf8(sql)));
        }
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray original = before.readAll();
        before.close();
        {
            // Closed before the file is read again, so a write held back until closing would show
            // too.
            auto c = open(path);
            QCOMPARE(history::prepareSchema(c->db), outcome);
        }
        // Nothing of the file is changed: it is the user's, to be moved aside or left.
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), original);
    }
};

QTEST_GUILESS_MAIN(tst_HistorySchema)
#include "tst_HistorySchema.moc"
