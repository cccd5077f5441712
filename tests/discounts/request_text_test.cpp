// What the request sheet's stored boxes take: every text of the corpus in
// every field is stored exactly or refused with a message naming the field,
// alike on both engines, and a refusal leaves no request behind.
#include "discount_fixture.h"

#include "discounts/request_store.h"
#include "support/text_corpus.h"

using namespace discounts;

namespace {

class RequestTextTest : public DiscountDbTest
{
};

// Pairs a pointer to a text member of RequestInput with its column, so one loop can put a corpus
// value into any field and read it back from the column it lands in.
struct Field
{
    QString RequestInput::*member;
    const char *column;
};

// For every field and every corpus text, a request is created from the valid input with that one
// field replaced. Either corpus::fits says the text fits and it is read back unchanged, or a
// db::Error comes with a plain message naming the column and nothing is left.
TEST_P(RequestTextTest, EveryFieldStoresTheCorpusExactlyOrRefusesIt)
{
    const Field fields[] = {
        {&RequestInput::garage, "车库"}, {&RequestInput::space, "车位"},   {&RequestInput::plate, "车牌号"},
        {&RequestInput::owner, "登记人"}, {&RequestInput::address, "地址"}, {&RequestInput::reason, "事由"},
    };
    for (const Field &f : fields) {
        for (const corpus::Value &v : corpus::values()) {
            SCOPED_TRACE(std::string(f.column) + " / " + v.name);
            RequestInput in;
            in.draftDate = QDate(2026, 3, 5);
            in.registration = 1;
            in.garage = QStringLiteral("1 地下车库");
            in.space = QStringLiteral("005");
            in.plate = QStringLiteral("粤B00001");
            in.owner = QStringLiteral("张三");
            in.reason = QStringLiteral("老客户");
            in.item = QStringLiteral("P01");
            in.standard = Money::fromYuan(150);
            in.current = Money::fromYuan(120);
            in.amount = Money::fromYuan(100);
            in.percentHundredths = 3333;
            in.office = QStringLiteral("01");
            in.drafter = QStringLiteral("李强");
            in.startDate = QDate(2026, 4, 1);
            in.operatorId = QStringLiteral("1002");
            in.now = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
            // Assigning through the member pointer replaces just the field under test and keeps
            // the other valid values.
            in.*f.member = v.text;
            const QString column = QString::fromUtf8(f.column);
            // The count before the attempt lets a refusal be checked against it, not against zero,
            // since earlier stored corpus values stay.
            const qint64 before = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 停车费优惠签报记录")).toLongLong();
            try {
                // An attachment is saved too, so a refusal must also undo the attachment's insert.
                const SavedRequest saved = createRequest(in, {{QStringLiteral("说明.txt"), QByteArray("x")}});
                EXPECT_TRUE(corpus::fits(v.text, QStringLiteral("停车费优惠签报记录"), column)) << "stored a text it should refuse";
                EXPECT_EQ(db::scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM 停车费优惠签报记录 WHERE 编号 = ?"),
                                     {saved.number})
                              .toString(),
                          v.text);
            } catch (const db::Error &e) {
                EXPECT_FALSE(corpus::fits(v.text, QStringLiteral("停车费优惠签报记录"), column)) << e.databaseText().toStdString();
                corpus::expectPlainMessage(e.text(), column);
                EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 停车费优惠签报记录")).toLongLong(), before);
                // An attachment whose number has no record would mean the refused save was only
                // partly rolled back.
                EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 停车费优惠签报记录附件 WHERE 编号 NOT IN "
                                                    "(SELECT 编号 FROM 停车费优惠签报记录)")).toLongLong(), 0);
            }
        }
    }
}

VT_DB_TESTS(RequestTextTest);

} // namespace
