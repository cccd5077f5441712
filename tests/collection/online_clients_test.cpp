// The outside parties' clients without a window: the e-invoice request and
// reply, the scan-to-pay reply, and the barrier relay against a relay on
// loopback with scripted replies.
#include "collection/barrier_relay_client.h"
#include "collection/einvoice_client.h"
#include "collection/scan_pay_client.h"
#include "common/http_post.h"
#include "fakes/fake_relay_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace collection;

namespace {

// Encodes text with Qt's GB18030 encoder, so every expected relay message and every scripted reply
// is compared as the bytes that go over the wire, not as QString text.
QByteArray gbk(const QString &s)
{
    QStringEncoder e("GB18030");
    return e.encode(s);
}

// Builds one invoice line from literals that all parse, so the dereferenced Money::parse results
// are always present. 金额 is derived as unit price times count: for "300" and 2 it is 600, which
// the read-back check expects as Money::fromYuan(600). 税额 is always 1.23 whatever the rate, which
// is why both lines carry <SE>1.23</SE>.
InvoiceLine line(const char *item, const char *months, int n, const char *price, const char *rate)
{
    InvoiceLine l;
    l.项目 = QString::fromUtf8(item);
    l.摘要 = QString::fromUtf8(months);
    l.数量 = n;
    l.单价 = *Money::parse(QString::fromLatin1(price));
    l.金额 = l.单价 * n;
    l.税率 = *Money::parse(QString::fromLatin1(rate));
    l.税额 = *Money::parse(QStringLiteral("1.23"));
    return l;
}

} // namespace

// Checks that the request XML escapes &, <, >, double and single quotes as entities and drops CR
// and LF. The payer goes in with "\r\n" and comes out without it, both in GMF_MC and on read-back.
// The rate keeps the digits it was given, so 0.055 stays three decimals and 0.06 stays two.
TEST(EInvoiceRequest, ValuesAreEscapedAndTheRateKeepsItsDecimals)
{
    EInvoiceRequest r;
    r.付款人 = QStringLiteral("A&B <公司>\r\n\"甲\"'乙'");
    r.开票人 = QStringLiteral("张敏");
    r.收款人 = QStringLiteral("李强");
    r.合计 = QStringLiteral("600.00");
    r.合计收入 = QStringLiteral("566.04");
    r.合计税额 = QStringLiteral("33.96");
    r.lines = {line("停车费", "202612,202701", 2, "300", "0.055"), line("管理费</XMMC>", "202612", 1, "10", "0.06")};
    const QString x = EInvoiceXml(r);
    // The expected payer text has no line break, so a CR or LF left in the output would fail this
    // prefix check.
    EXPECT_TRUE(x.startsWith(QStringLiteral("<KPLX>0</KPLX><GMF_NSRSBH/><GMF_MC>A&amp;B &lt;公司&gt;&quot;甲&quot;&apos;乙&apos;</GMF_MC>")));
    // FHR is filled with the same name as SKR, and a single space comes before YFP_DM.
    EXPECT_TRUE(x.contains(QStringLiteral("<KPR>张敏</KPR><SKR>李强</SKR><FHR>李强</FHR> <YFP_DM>")));
    EXPECT_TRUE(x.contains(QStringLiteral("<JSHJ>600.00</JSHJ><HJJE>566.04</HJJE><HJSE>33.96</HJSE>")));
    // The size attribute counts the lines in r.lines, here 2.
    EXPECT_TRUE(x.contains(QStringLiteral("<COMMON_FPKJ_XMXXS class='COMMON_FPKJ_XMXX' size='2'>")));
    // The unit is always 月 here, the unit price gets six decimals (300 becomes 300.000000), and
    // the amount 600.00 is 300 × 2 from line().
    EXPECT_TRUE(x.contains(QStringLiteral("<XMMC>停车费</XMMC><GGXH>202612,202701</GGXH><DW>月</DW><XMSL>2</XMSL>"
                                          "<XMDJ>300.000000</XMDJ><XMJE>600.00</XMJE><SL>0.055</SL><SE>1.23</SE>")));
    EXPECT_TRUE(x.contains(QStringLiteral("<XMMC>管理费&lt;/XMMC&gt;</XMMC>")));
    EXPECT_TRUE(x.contains(QStringLiteral("<SL>0.06</SL>")));
    EXPECT_TRUE(x.endsWith(QStringLiteral("</COMMON_FPKJ_XMXXS></REQUEST_COMMON_FPKJ>")));
    // A default Money formats as a rate of "0.00".
    EXPECT_EQ(RateText(Money()), QStringLiteral("0.00"));

    // Read back as it was sent (an invoice found issued is recorded from it).
    const std::optional<EInvoiceRequest> back = ParseEInvoiceRequest(x);
    ASSERT_TRUE(back);
    // The round trip gives back the escaped characters but not the CR and LF that EInvoiceXml
    // dropped.
    EXPECT_EQ(back->付款人, QStringLiteral("A&B <公司>\"甲\"'乙'"));
    EXPECT_EQ(back->开票人, "张敏");
    EXPECT_EQ(back->收款人, "李强");
    EXPECT_EQ(back->合计, "600.00");
    ASSERT_EQ(back->lines.size(), 2);
    EXPECT_EQ(back->lines.at(0).项目, "停车费");
    EXPECT_EQ(back->lines.at(0).摘要, "202612,202701");
    EXPECT_EQ(back->lines.at(0).数量, 2);
    EXPECT_EQ(back->lines.at(0).单价, Money::fromYuan(300));
    EXPECT_EQ(back->lines.at(0).金额, Money::fromYuan(600));
    EXPECT_EQ(back->lines.at(0).税率, r.lines.at(0).税率);
    EXPECT_EQ(back->lines.at(0).税额, r.lines.at(0).税额);
    EXPECT_EQ(back->lines.at(1).项目, "管理费</XMMC>");
    // Free text that is not in the request's tag format yields no request at all, rather than a
    // partly filled one.
    EXPECT_FALSE(ParseEInvoiceRequest(QStringLiteral("付款人 郑浩，金额 900.00 元")));
}

TEST(EInvoiceReply, SuccessNeedsBothCodeAndNumber)
{
    // Wraps the inner XML the way the service sends it: encoded as GB18030, then base64, inside
    // <content>, next to a returnCode and a returnMessage. The outer message defaults to the
    // success text so that each case changes only one thing.
    const auto reply = [](const QString &inner, const QString &outer = QStringLiteral("开具成功")) {
        return QStringLiteral("<returnCode>0000</returnCode><returnMessage>") + outer +
               QStringLiteral("</returnMessage><content>") + QString::fromLatin1(gbk(inner).toBase64()) +
               QStringLiteral("</content>");
    };
    // The PDF URL arrives in CDATA and must come back without the CDATA wrapper, with its query
    // string intact.
    const auto ok = ParseEInvoiceReply(reply(QStringLiteral(
        "<FPQQLSH>1</FPQQLSH><FP_DM>044031900111</FP_DM><FP_HM>00012345</FP_HM>"
        "<PDF_URL><![CDATA[http://e.example/p.pdf?a=1]]></PDF_URL><SP_URL>http://e.example/s</SP_URL>")));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->FP_DM, QStringLiteral("044031900111"));
    EXPECT_EQ(ok->FP_HM, QStringLiteral("00012345"));
    EXPECT_EQ(ok->PDF_URL, QStringLiteral("http://e.example/p.pdf?a=1"));
    EXPECT_EQ(ok->SP_URL, QStringLiteral("http://e.example/s"));

    EXPECT_FALSE(ParseEInvoiceReply(reply(QStringLiteral("<FP_DM>C</FP_DM>"))));                 // no number
    EXPECT_FALSE(ParseEInvoiceReply(reply(QStringLiteral("<FP_DM></FP_DM><FP_HM>N</FP_HM>"))));  // empty code
    // Both the code and the number are present here, yet a failure message in returnMessage is
    // enough to refuse the reply.
    EXPECT_FALSE(ParseEInvoiceReply(reply(QStringLiteral("<FP_DM>C</FP_DM><FP_HM>N</FP_HM>"), QStringLiteral("失败"))));
    EXPECT_FALSE(ParseEInvoiceReply(QStringLiteral("成功")));   // no content
    EXPECT_FALSE(ParseEInvoiceReply(QString()));
}

// Each case gives a raw reply, the code it should map to, and the order number and amount it
// should yield. The amount is compared as toSqlText, which has four decimals: "0.01" becomes
// 0.0100, the JSON number 300.5 becomes 300.5000, and 12 becomes 12.0000.
TEST(ScanPayReply, CodesAreComparedExactlyAndAmountsMayBeNumbers)
{
    const struct {
        const char *reply;
        ScanPayCode code;
        const char *jyddh;
        const char *ssje;   // "" when absent
    } cases[] = {
        {R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2021-07-01 10:20:30","jyddh":"T1","ssje":"0.01","openid":"U1"}})",
         ScanPayCode::Success, "T1", "0.0100"},
        {R"({"code":100,"content":{"jyddh":"T2","ssje":300.5}})", ScanPayCode::Success, "T2", "300.5000"},
        {R"({"code":"102","msg":"余额不足"})", ScanPayCode::Failure, "", ""},
        {R"({"code":"103"})", ScanPayCode::CodeRefused, "", ""},
        {R"({"code":"1002","content":{"jyddh":"T3"}})", ScanPayCode::Other, "T3", ""},
        {R"({"code":"100102"})", ScanPayCode::Other, "", ""},
        {R"({code:100,"msg":"OK","content":{"shddh":"M1","jyddh":"T1","ssje":"0.01"}})", ScanPayCode::Success, "T1", "0.0100"},
        {R"({code:100,"content":{"jyddh":"T4","ssje":12}})", ScanPayCode::Success, "T4", "12.0000"},
    };
    // "1002" and "100102" both map to Other, so a code that merely starts with or contains 100 is
    // not success. The code may be a string or a number, and the key may even be unquoted. The
    // order number is kept when the code is Other (T3).
    for (const auto &c : cases) {
        const auto r = ParseScanPayReply(QString::fromUtf8(c.reply));
        ASSERT_TRUE(r) << c.reply;
        EXPECT_EQ(r->code, c.code) << c.reply;
        EXPECT_EQ(r->result.jyddh, QString::fromUtf8(c.jyddh)) << c.reply;
        EXPECT_EQ(r->result.ssje ? r->result.ssje->toSqlText() : QString(), QString::fromUtf8(c.ssje)) << c.reply;
    }
    // A gateway error page that is not JSON gives no reply, and so does JSON without a code.
    EXPECT_FALSE(ParseScanPayReply(QStringLiteral("<html>502 Bad Gateway</html>")));
    EXPECT_FALSE(ParseScanPayReply(QStringLiteral("{\"msg\":\"no code\"}")));
}

TEST(ScanPayRequest, FieldsByWallet)
{
    // The wallet is picked from the payment-method text, so "扫码-支付宝" counts as Alipay and cash as
    // no wallet.
    EXPECT_EQ(WalletOf(QStringLiteral("微信支付")), Wallet::WeChat);
    EXPECT_EQ(WalletOf(QStringLiteral("扫码-支付宝")), Wallet::Alipay);
    EXPECT_EQ(WalletOf(QStringLiteral("现金")), Wallet::None);
    // The Alipay form has type=2, and the scanned code "28&x=1" is percent-encoded so that its &
    // and = cannot start new form fields. ScanPayFields adds a fixed spxq field last.
    const FormFields f = ScanPayFields(Wallet::Alipay, QStringLiteral("300.00"), QStringLiteral("28&x=1"), QStringLiteral("01"));
    EXPECT_EQ(FormEncode(f), QByteArray("type=2&money=300.00&txm=28%26x%3D1&glc=01&spxq=%E5%81%9C%E8%BD%A6%E6%94%B6%E8%B4%B9"));
}

TEST(RelayMessages, BracketRuleAndRefusals)
{
    // With port 8800 both messages use {} brackets and an SQLOLEDB connection string. With 6263
    // they use 【】 and a MySQL ODBC string.
    RelayConnection c{QStringLiteral("10.0.0.5"), QStringLiteral("Park"), QStringLiteral("sa"), QStringLiteral("pw"), 8800};
    WhiteListRecord r{QStringLiteral("粤B12345"), QStringLiteral("郑浩"), QString(), QString(), QString(),
                      QStringLiteral("2027-03-31 23:59:59")};
    EXPECT_EQ(RelayConnectMessage(c), gbk(QStringLiteral(
        "POST{ConString=Provider=SQLOLEDB.1;Password=pw;Persist Security Info=False;User ID=sa;Initial Catalog='Park';Data Source='10.0.0.5'}")));
    // The address, phone and begin date are empty, so their keys are left out and BeginDate
    // repeats the end date.
    EXPECT_EQ(RelayPermitMessage(r, 8800), gbk(QStringLiteral(
        "POST{PlateID=粤B12345&name=郑浩&BeginDate=2027-03-31 23:59:59&EndDate=2027-03-31 23:59:59}")));
    c.port = 6263;
    r.address = QStringLiteral("1栋");
    r.phone = QStringLiteral("138");
    r.beginDate = QStringLiteral("2025-03-01");
    EXPECT_EQ(RelayConnectMessage(c), gbk(QStringLiteral(
        "POST【ConString=DRIVER={MySQL ODBC 5.3 ANSI Driver};PWD=pw;UID=sa;DATABASE=Park;SERVER=10.0.0.5;OPTION=3;stmt=SET NAMES GB2312】")));
    EXPECT_EQ(RelayPermitMessage(r, 6263), gbk(QStringLiteral(
        "POST【PlateID=粤B12345&name=郑浩&Address=1栋&Phone=138&BeginDate=2025-03-01&EndDate=2027-03-31 23:59:59】")));

    // The record with ordinary values passes on port 6263.
    EXPECT_FALSE(RelayRefusal(c, r));
    // Each value holds a character that could break the message framing or the key=value layout,
    // such as }, &, = or 【】. The refusal must begin with that field's Chinese label. Member
    // pointers let one loop swap a single field at a time.
    const struct { const char *field; QString WhiteListRecord::*member; const char *value; } permit[] = {
        {"车牌号", &WhiteListRecord::plate, "粤B1}&EndDate=2099-12-31"},
        {"姓名", &WhiteListRecord::name, "郑&浩"},
        {"地址", &WhiteListRecord::address, "1栋【2】"},
        {"截止日期", &WhiteListRecord::endDate, "2027-03-31=x"},
    };
    for (const auto &p : permit) {
        WhiteListRecord bad = r;
        bad.*p.member = QString::fromUtf8(p.value);
        const auto refusal = RelayRefusal(c, bad);
        ASSERT_TRUE(refusal) << p.value;
        EXPECT_TRUE(refusal->startsWith(QString::fromUtf8(p.field))) << refusal->toStdString();
    }
    // Text the GBK conversation cannot carry is refused, naming the field.
    for (const char *outside : {"郑浩𠀀", "Park™", "😀"}) {
        WhiteListRecord bad = r;
        bad.name = QString::fromUtf8(outside);
        const auto refusal = RelayRefusal(c, bad);
        ASSERT_TRUE(refusal) << outside;
        EXPECT_EQ(*refusal, "姓名含有GBK以外的字符，不能上传，请修改后再上传");
        RelayConnection badDb = c;
        badDb.database = QString::fromUtf8(outside);
        EXPECT_EQ(RelayConnectionRefusal(badDb), "停车场系统接口的数据库含有GBK以外的字符，请在接口设置中修改");
    }
    // A password holding ; and = could add keys to the connection string. It is refused by naming
    // the password field (口令), never by echoing its value.
    RelayConnection badPw = c;
    badPw.password = QStringLiteral("p;UID=root");
    const auto refusal = RelayRefusal(badPw, r);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains(QStringLiteral("口令")));
    EXPECT_FALSE(refusal->contains(QStringLiteral("root")));   // the password is never shown
}

namespace {

// Collects what the client's callbacks report, plus the wall time, for one upload.
struct RelayRun
{
    std::optional<BarrierRelayClient::Outcome> outcome;
    bool connected = false;
    qint64 elapsedMs = 0;
};

RelayRun runRelay(FakeRelayServer &relay, int timeoutMs = 2000, quint16 port = 0)
{
    BarrierRelayClient client;
    RelayRun run;
    client.onConnected = [&] { run.connected = true; };
    client.onFinished = [&](BarrierRelayClient::Outcome o) { run.outcome = o; };
    RelayConnection c{QStringLiteral("db1"), QStringLiteral("Park"), QStringLiteral("sa"), QStringLiteral("pw"),
                      port ? port : relay.port()};
    WhiteListRecord r{QStringLiteral("粤B1A001"), QStringLiteral("郑浩"), QString(), QString(),
                      QStringLiteral("2025-03-01"), QStringLiteral("2027-03-31 23:59:59")};
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(client.start(QStringLiteral("127.0.0.1"), c, r, timeoutMs));
    // A second start while the first upload runs must return false.
    EXPECT_FALSE(client.start(QStringLiteral("127.0.0.1"), c, r, timeoutMs));   // one upload at a time
    // Pumps events until an outcome arrives, with a cap of timeoutMs × 4 + 2000 (600 gives 4400
    // ms). A hung client then fails the outcome assertion instead of blocking the test.
    while (!run.outcome && t.elapsed() < timeoutMs * 4 + 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    run.elapsedMs = t.elapsed();
    return run;
}

// The expected replies are compared byte for byte, so lowercase "ok" and "SUCCES" do not count.
// kNoRecord is multi-byte GB18030, so a split of 3 cuts a character across reads.
const QByteArray kHello = "Hello", kOk = "OK", kFail = "FAIL", kSuccess = "SUCCESS";
const QByteArray kNoRecord = gbk(QStringLiteral("无记录"));

} // namespace

TEST(BarrierRelay, ConversationOutcomes)
{
    using O = BarrierRelayClient::Outcome;
    // split is the number of bytes the fake relay writes per read, with 0 meaning each scripted
    // reply is sent whole. messages is how many requests the relay received. In these cases
    // connected is true only when OK answered the connect message.
    const struct {
        const char *name;
        QList<QByteArray> replies;
        int split;
        O want;
        bool connected;
        int messages;
    } cases[] = {
        {"success", {kHello, kOk, kSuccess}, 0, O::Success, true, 2},
        {"no record", {kHello, kOk, kNoRecord}, 0, O::NoRecord, true, 2},
        {"database unreachable", {kHello, kFail}, 0, O::DbFailed, false, 1},
        {"replies split over reads", {kHello, kOk, kNoRecord}, 2, O::NoRecord, true, 2},
        {"a character split over reads", {kHello, kOk, kNoRecord}, 3, O::NoRecord, true, 2},
        {"every byte a read of its own", {kHello, kOk, kNoRecord}, 1, O::NoRecord, true, 2},
        {"replies merged in one read", {kHello, kOk + kSuccess}, 0, O::Success, true, 2},
        {"noise before the token is skipped", {QByteArray("xyz") + kHello, QByteArray("?!") + kOk, kSuccess}, 0,
         O::Success, true, 2},
        {"bad codes are not taken for answers", {kHello, QByteArray("ok"), QByteArray("SUCCES")}, 0, O::NoAnswer,
         false, 1},
        {"silence after connecting", {}, 0, O::NoAnswer, false, 0},
        {"silence after the connection message", {kHello}, 0, O::NoAnswer, false, 1},
        {"closed before OK", {kHello, FakeRelayServer::close()}, 0, O::DbFailed, false, 1},
        {"answer and hang-up together", {kHello, kOk, kSuccess + FakeRelayServer::close()}, 0, O::Success, true, 2},
        {"closed after the permit", {kHello, kOk, FakeRelayServer::close()}, 0, O::Uncertain, true, 2},
        {"silence after the permit", {kHello, kOk}, 0, O::Uncertain, true, 2},
    };
    for (const auto &c : cases) {
        FakeRelayServer relay;
        ASSERT_TRUE(relay.start());
        relay.setReplies(c.replies);
        relay.setSplit(c.split);
        // A short wait where the outcome is the wait running out; a long one
        // where an answer or a hang-up decides, so that a busy machine
        // cannot turn an answer into no answer.
        const bool bySilence = c.want == O::NoAnswer || QByteArray(c.name).startsWith("silence");
        const RelayRun run = runRelay(relay, bySilence ? 600 : 10000);
        ASSERT_TRUE(run.outcome) << c.name;
        EXPECT_EQ(*run.outcome, c.want) << c.name;
        EXPECT_EQ(run.connected, c.connected) << c.name;
        // Every case must finish well under its long wait, so decided cases end on the answer or
        // hang-up, not the timeout.
        EXPECT_LT(run.elapsedMs, 3000) << c.name;
        ASSERT_EQ(relay.messages().size(), c.messages) << c.name;
        // The fake relay's port is neither of the ports above, and these expected bytes use the {}
        // SQLOLEDB form.
        if (c.messages >= 1)
            EXPECT_EQ(relay.messages().at(0), gbk(QStringLiteral(
                "POST{ConString=Provider=SQLOLEDB.1;Password=pw;Persist Security Info=False;User ID=sa;"
                "Initial Catalog='Park';Data Source='db1'}"))) << c.name;
        if (c.messages >= 2)
            EXPECT_EQ(relay.messages().at(1), gbk(QStringLiteral(
                "POST{PlateID=粤B1A001&name=郑浩&BeginDate=2025-03-01&EndDate=2027-03-31 23:59:59}"))) << c.name;
    }
}

TEST(BarrierRelay, NobodyListening)
{
    quint16 port = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    // The fake relay is never contacted; the explicit port overrides its port.
    FakeRelayServer unused;
    const RelayRun run = runRelay(unused, 600, port);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(*run.outcome, BarrierRelayClient::Outcome::NoAnswer);
}
