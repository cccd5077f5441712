// What the registration's stored boxes take: every text of the corpus in
// every field is stored exactly or refused with a message naming the field,
// alike on both engines, and a refusal leaves nothing behind.
#include "registration_fixture.h"

#include "common/db.h"
#include "registration/registration_store.h"
#include "support/text_corpus.h"

using namespace registration;

namespace {

// The class adds nothing to RegistrationTest; it only gives this suite its own name for
// VT_DB_TESTS.
class RegistrationTextTest : public RegistrationTest
{
};

struct Field
{
    // A pointer to member lets one loop body set any of the eight text fields through
    // in.*f.member. column names the table column where that same text must be found.
    QString RegistrationInput::*member;
    const char *column;
};

TEST_P(RegistrationTextTest, EveryFieldStoresTheCorpusExactlyOrRefusesIt)
{
    const Field fields[] = {
        {&RegistrationInput::permit, "停车证编号"}, {&RegistrationInput::plate, "牌照号"},
        {&RegistrationInput::owner, "车主姓名"},     {&RegistrationInput::contact, "联系人"},
        {&RegistrationInput::phone, "联系电话"},     {&RegistrationInput::idCard, "身份证"},
        {&RegistrationInput::address, "地址"},       {&RegistrationInput::remark, "备注"},
    };
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 0));
    for (const Field &f : fields) {
        for (const corpus::Value &v : corpus::values()) {
            SCOPED_TRACE(std::string(f.column) + " / " + v.name);
            // A fresh input on each pass means that only the field under test carries the corpus
            // text.
            RegistrationInput in;
            in.office = "01";
            in.garage = "1";
            in.vehicleType = "小型车";
            in.owner = "林涛";
            in.registered = QDate(2026, 12, 1);
            in.userType = "本管理处客户";
            in.ownerKey = "K9";
            in.operatorId = "1001";
            in.*f.member = v.text;
            // The count is taken before the call, so a refusal can be shown to have added no row.
            const qint64 before = count("车位申请登记表");
            const QString column = QString::fromUtf8(f.column);
            try {
                const Registered r = registerUser(in, std::nullopt, now, now.date());
                // corpus::fits decides which branch is correct. A stored text must fit its column
                // and read back unchanged. A refused text must not fit, must get a plain message
                // naming the column, and must leave the row count as it was.
                EXPECT_TRUE(corpus::fits(v.text, "车位申请登记表", column)) << "stored a text it should refuse";
                EXPECT_EQ(db::scalar("SELECT " + column + " FROM 车位申请登记表 WHERE 登记ID = ?", {r.登记ID}).toString(),
                          v.text);
            } catch (const db::Error &e) {
                EXPECT_FALSE(corpus::fits(v.text, "车位申请登记表", column)) << e.databaseText().toStdString();
                corpus::expectPlainMessage(e.text(), column);
                EXPECT_EQ(count("车位申请登记表"), before);
            }
        }
    }
}

VT_DB_TESTS(RegistrationTextTest);

} // namespace
