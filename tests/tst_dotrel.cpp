#include <QtTest>
#include "uDotrel.h"
using namespace uDotrel;
class tst_Dotrel : public QObject { Q_OBJECT
private slots:
    void defaults() { TDotrel d; QCOMPARE(d.size(), QSize(389, 69)); }
};
QTEST_MAIN(tst_Dotrel)
#include "tst_dotrel.moc"
