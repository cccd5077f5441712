-- Collection holds: what must outlive the cashier's window and workstation.
-- Tables here are declared IF NOT EXISTS: a database made before they came is
-- given them, and the columns added to them since, when the program connects
-- (schema::addMissingTables).

-- A request to an outside party whose outcome is not known (类型 "扫码支付"
-- or "电子发票"), or a bill printed whose collection was not recorded
-- (类型 "已打印票据"): the payer, the months (their receivables in
-- 待核实事项应收), the amount, what identifies it (payment code, invoice
-- request or bill) and who met it when. It holds those months until settled:
-- 核实人, 核实时间 and 核实结果 say who settled it, when, and the answer.
-- A kept bill names the bill of the stock it is by key (票据入库单编号,
-- 票据编号; Null when only a document is known, such as a VAT export not
-- yet answered), whatever 明细 says of it for people, and what it is for
-- (票据用途: "收款", or "退票" for the negative invoice of a refund). 结果未知
-- is 1 while the print itself may or may not have come out (the outside
-- program is being driven, or ended while it was): its number is held all the
-- same, but nothing is recorded as that bill until the print is known.
-- 不可记录 is 1 for a bill that is on paper but is never to be recorded as
-- the collection's bill: its print was answered as wrong (or stopped midway
-- and said to have come out), or a refund of it was started (its negative
-- invoice may be printed). Such a bill is only ever answered voided.
-- 退票原事项ID, on a refund's negative invoice, is the kept bill (its ID) it
-- refunds: a negative invoice printed and not recorded can be recorded with
-- its refund later, at any desk.
-- A request of unknown outcome also keeps what it was sent for, so that its
-- outcome, found later, finishes exactly that: the kind of collection
-- (收款种类), the payment method (收款方式) and its wallet (钱包: 微信 or
-- 支付宝, Null for a method that is no wallet), and for an e-invoice that
-- bills a scan payment the scan's order numbers (交易单号, 商户订单号). A
-- scan attempt answered paid (at once, or found paid later) is settled and
-- kept, naming the payment it became by those numbers, so that the
-- payment's confirmation, taken up at any desk, finds its 收款日期. The
-- answers already given about bills out over its months are rows of
-- 待核实事项票据.
-- A VAT export kept before its answer names its document (导出单据号), so
-- that the next print of its months can resume it: read the invoicing
-- program's answer to that document, or export that same document again.
-- A scan or e-invoice request (or a kept print whose dialog still waits on
-- its program) is "on its way" while the desk that sent it waits for its
-- answer: 等待开始 is the moment it went and 等待截止 the moment its wait is
-- over (the wait that applied, 等待秒数, and a margin for recording the
-- answer), both by the database server's clock read in UTC (whatever time
-- zone a session or a computer reads), 工作站 the workstation that sent it
-- and 等待程序 the run of the program there that waits for it (a program
-- started again there while it is on its way is told it is its own earlier
-- request, which nobody waits for). While the
-- server's clock is before 等待截止 only that desk settles it (its answer
-- takes it back or records it); once the desk has had an answer it cannot
-- read, 等待截止 is cleared and the request is an outcome not known, which
-- any desk may settle, as it may once the wait is over (the program at that
-- desk ended while it waited). Null on every other hold.
-- A scan or e-invoice request, and a VAT export, keeps the collection date
-- it was sent with (收款日期, the day the money was taken as the cashier
-- dated it): confirmed or found paid or issued later, or its printed invoice
-- read later, its months are collected on that date, not on the day it is
-- found. Null for one stored before it was kept (its 发生时间's day is taken
-- then).
-- A kept print keeps the day it printed (打印日期, the 开票日期 its recording
-- at the printing desk would have given the bill): recorded later, at any
-- desk, the bill is dated that day, not the day it is recorded. Null for a
-- print kept before it was stored (the day of its 发生时间 is taken then).
-- 结账发票 is 1 on a settlement's tax-control invoice (its 已打印票据 hold,
-- 票据用途 "收款"): the settlement's recording re-checks the registration's
-- whole listing and dates, so while one is kept open (being printed, or
-- printed and not recorded, and still recordable) no writer creates, changes
-- or deletes months of that registration or moves its dates.
-- What a kept VAT export's invoicing program answered, once read (at
-- whichever desk read it first, under
-- the hold's lock, so that an answer is read once): 回写结果 "已开出" with
-- the number the invoicing program printed (回写号码; the hold names that
-- bill of the stock by key once the number is located free), or "没有开出";
-- 回写人 and 回写时间 say who read it (or typed it from the invoicing
-- program) and when. A kept export is settled by no answer about its paper
-- while this is unknown: the number it may have printed would be left free.
-- What the outside party answered a scan or e-invoice request, stored on
-- the request the moment it came and before anything is recorded against
-- its months (a statement that takes no month's lock): 答复结果 "已开出"
-- with the invoice's code and number (答复代码, 答复号码), or "已付款" with
-- the payment's 交易单号 and 商户订单号 (答复代码, 答复号码) and the amount
-- taken (答复金额); 答复时间 when it came. A request whose recording then
-- failed (a lock wait past the bound, a lost connection, a busy file, a
-- period closed meanwhile) stays open with it, and is recorded with exactly
-- that answer later; it is never settled as not issued or not paid.
CREATE TABLE IF NOT EXISTS 待核实事项 (
    ID       @ID@,
    类型     VARCHAR(20) NOT NULL,
    DJ_ID    BIGINT NOT NULL,
    月份     VARCHAR(400),
    金额     @MONEY@,
    明细     VARCHAR(400),
    请求内容 TEXT,
    发生时间 @DATETIME@ NOT NULL,
    经办人   VARCHAR(50),
    核实人   VARCHAR(50),
    核实时间 @DATETIME@,
    核实结果 VARCHAR(100),
    票据入库单编号 VARCHAR(50),
    票据编号 VARCHAR(50),
    票据用途 VARCHAR(20),
    结果未知 SMALLINT DEFAULT 0,
    不可记录 SMALLINT DEFAULT 0,
    退票原事项ID BIGINT,
    收款种类 VARCHAR(20),
    收款方式 VARCHAR(50),
    钱包     VARCHAR(10),
    交易单号 VARCHAR(100),
    商户订单号 VARCHAR(100),
    导出单据号 VARCHAR(50),
    等待截止 @DATETIME@,
    等待秒数 INTEGER,
    等待开始 @DATETIME@,
    等待程序 VARCHAR(40),
    工作站   VARCHAR(100),
    收款日期 @DATE@,
    打印日期 @DATE@,
    结账发票 SMALLINT DEFAULT 0,
    回写结果 VARCHAR(20),
    回写号码 VARCHAR(50),
    回写人   VARCHAR(50),
    回写时间 @DATETIME@,
    答复结果 VARCHAR(20),
    答复代码 VARCHAR(100),
    答复号码 VARCHAR(100),
    答复金额 @MONEY@,
    答复时间 @DATETIME@
);
CREATE INDEX IF NOT EXISTS ix_待核实事项_DJ ON 待核实事项 (DJ_ID);
CREATE INDEX IF NOT EXISTS ix_待核实事项_票据 ON 待核实事项 (票据入库单编号, 票据编号);

CREATE TABLE IF NOT EXISTS 待核实事项应收 (
    事项ID BIGINT NOT NULL,
    ZJ_ID  BIGINT NOT NULL,
    PRIMARY KEY (事项ID, ZJ_ID)
);
CREATE INDEX IF NOT EXISTS ix_待核实事项应收_ZJ ON 待核实事项应收 (ZJ_ID);

-- The bills out over a request's months as the cashier answered for them
-- when the request went, to be settled with its recording: a bill kept as
-- printed (已打印事项ID, the "已打印票据" hold) said not voided, settled with
-- 答复; a bill issued in advance (票据ID, 入库单编号, 票据编号; 预开 1 while it
-- was shown still issued in advance) said not taken back, voided with 答复
-- as its reason and its months released.
CREATE TABLE IF NOT EXISTS 待核实事项票据 (
    事项ID       BIGINT NOT NULL,
    序号         INTEGER NOT NULL,
    已打印事项ID BIGINT,
    票据ID       BIGINT,
    入库单编号   VARCHAR(50),
    票据编号     VARCHAR(50),
    预开         SMALLINT DEFAULT 0,
    答复         VARCHAR(100),
    PRIMARY KEY (事项ID, 序号)
);

-- The invoice lines an e-invoice request or a VAT export was sent with (行号
-- in the order sent), with what a bill's lines record beside what the
-- invoice says (the unit price without tax as six-decimal text, the amount
-- without tax, the accounts, the charge item and its tax-control code and
-- name), so that the invoice, found issued or read printed later, is
-- recorded with exactly these lines whatever the tax settings, item names or
-- item end dates say by then.
CREATE TABLE IF NOT EXISTS 待核实事项开票数据 (
    事项ID       BIGINT NOT NULL,
    行号         INTEGER NOT NULL,
    项目         VARCHAR(100),
    摘要         VARCHAR(500),
    单位         VARCHAR(20),
    数量         INTEGER,
    单价         @MONEY@,
    金额         @MONEY@,
    税率         NUMERIC(9,4),
    税额         @MONEY@,
    不含税单价   VARCHAR(30),
    不含税金额   @MONEY@,
    科目代号     VARCHAR(50),
    收费项目代号 VARCHAR(20),
    应税科目     VARCHAR(50),
    非日常       SMALLINT DEFAULT 0,
    SKDH         VARCHAR(50),
    SKXM         VARCHAR(100),
    PRIMARY KEY (事项ID, 行号)
);

-- Each month such a request or export was sent for: the line it is on, and
-- its month, charge item and amount as they stood when it went. A month no
-- longer so (removed, re-priced, moved) no longer makes the invoice issued.
CREATE TABLE IF NOT EXISTS 待核实事项开票应收 (
    事项ID BIGINT NOT NULL,
    ZJ_ID  BIGINT NOT NULL,
    行号   INTEGER NOT NULL,
    年月   VARCHAR(6),
    收费项目代号 VARCHAR(20),
    金额   @MONEY@,
    PRIMARY KEY (事项ID, ZJ_ID)
);

-- A VAT export as it was handed to the invoicing program (its hold, 类型
-- "已打印票据" with its 导出单据号): the bill as it is recorded once the
-- invoice printed for it is read, at whichever desk and on whatever day (its
-- date, the buyer's texts, who issued it and who took the money), and the
-- import file as written (导入文件), which an export resumed hands over again
-- unchanged. Its lines and months are rows of 待核实事项开票数据 and
-- 待核实事项开票应收, its collection date the hold's 收款日期. None for an
-- export kept by an earlier version.
CREATE TABLE IF NOT EXISTS 待核实事项导出 (
    事项ID   BIGINT NOT NULL PRIMARY KEY,
    开票日期 @DATE@,
    付款人   VARCHAR(200),
    税号     VARCHAR(50),
    地址     VARCHAR(300),
    账号     VARCHAR(200),
    备注     VARCHAR(500),
    开票人   VARCHAR(50),
    收款人   VARCHAR(50),
    导入文件 TEXT
);

-- A scan payment refunded outside the program and released from its months
-- (their 交易订单号 and 商户订单号 cleared): who, when and why.
CREATE TABLE IF NOT EXISTS 扫码收款解除记录 (
    ID         @ID@,
    交易单号   VARCHAR(100) NOT NULL,
    商户订单号 VARCHAR(100),
    DJ_ID      BIGINT NOT NULL,
    金额       @MONEY@,
    月份       VARCHAR(400),
    解除人     VARCHAR(50) NOT NULL,
    解除时间   @DATETIME@ NOT NULL,
    原因       VARCHAR(200) NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_扫码收款解除记录_DJ ON 扫码收款解除记录 (DJ_ID);

-- The months a release took the payment from (the list in 月份 is shortened
-- when it is long).
CREATE TABLE IF NOT EXISTS 扫码收款解除记录应收 (
    解除ID BIGINT NOT NULL,
    ZJ_ID  BIGINT NOT NULL,
    PRIMARY KEY (解除ID, ZJ_ID)
);
CREATE INDEX IF NOT EXISTS ix_扫码收款解除记录应收_ZJ ON 扫码收款解除记录应收 (ZJ_ID);
