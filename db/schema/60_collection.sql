-- Settings of fee collection that other modules of the suite keep.

-- Payment methods; collection writes the chosen text into the ledger and the bill.
CREATE TABLE 收款方式列表 (
    ID       @ID@,
    收款方式 VARCHAR(50) NOT NULL
);

-- The suite's name/value settings (service addresses, number prefixes).
CREATE TABLE 系统设置表 (
    ID   @ID@,
    名称 VARCHAR(100) NOT NULL,
    值   VARCHAR(1000)
);
CREATE INDEX ix_系统设置表_名称 ON 系统设置表 (名称);

-- Bill stock (kept by the suite's bill-stock module; collection reads it and
-- fills in the bill it issues) ------------------------------------------------

-- Bill types; only types without a fixed printed amount (定额 0) are offered.
CREATE TABLE 票据类型 (
    ID           @ID@,
    票据类型代号 VARCHAR(20) NOT NULL,
    票据类型     VARCHAR(100),
    无票据编号   SMALLINT DEFAULT 0,
    行数         INTEGER,
    定额         SMALLINT DEFAULT 0,
    类别         VARCHAR(20),
    项目         SMALLINT DEFAULT 0,
    摘要         SMALLINT DEFAULT 0,
    单价         SMALLINT DEFAULT 0,
    数量         SMALLINT DEFAULT 0
);
CREATE UNIQUE INDEX ux_票据类型_代号 ON 票据类型 (票据类型代号);

-- Bill formats printed by this program; 编号字 is the prefix (and the batch)
-- of their numbers. 票据管理 1: stock managed like a batch, for every
-- department; 0: the department's own format, numbered at issue.
CREATE TABLE 票据自定义格式 (
    ID       @ID@,
    部门编号 VARCHAR(20),
    格式名称 VARCHAR(100),
    高       INTEGER,
    宽       INTEGER,
    编号字   VARCHAR(20) NOT NULL,
    票据管理 SMALLINT DEFAULT 0
);

-- Received batches of bills.
CREATE TABLE 票据入库单 (
    入库单编号   VARCHAR(50) PRIMARY KEY,
    票据类型编号 VARCHAR(20),
    税控         SMALLINT DEFAULT 0,
    入库时间     @DATETIME@
);

-- Draws of bill stock by a department, and the batches each draw handed out
-- (a batch is open while neither 核销日期 nor 归还日期 is set).
CREATE TABLE 票据领用记录 (
    票据领用记录编号 VARCHAR(50) PRIMARY KEY,
    领用部门代号     VARCHAR(20) NOT NULL,
    领用日期         @DATE@
);
CREATE INDEX ix_票据领用记录_部门 ON 票据领用记录 (领用部门代号);

CREATE TABLE 票据领用清单 (
    ID         @ID@,
    领用记录编号 VARCHAR(50) NOT NULL,
    入库单编号   VARCHAR(50) NOT NULL,
    核销日期     @DATE@,
    归还日期     @DATE@
);
CREATE INDEX ix_票据领用清单_记录 ON 票据领用清单 (领用记录编号);

-- The department 共用部门编号 may use the books drawn by 领用部门编号.
CREATE TABLE 票据共用设置 (
    ID           @ID@,
    领用部门编号 VARCHAR(20) NOT NULL,
    共用部门编号 VARCHAR(20) NOT NULL
);
CREATE INDEX ix_票据共用设置_共用 ON 票据共用设置 (共用部门编号);

-- One row per bill number of a batch; a number is free while 开票日期 and
-- 作废日期 are both empty. Batch and number name a bill.
CREATE TABLE 票据 (
    ID             @ID@,
    入库单编号     VARCHAR(50) NOT NULL,
    票据编号       VARCHAR(50) NOT NULL,
    流水号         INTEGER,
    开票部门编号   VARCHAR(20),
    开票日期       @DATETIME@,
    付款人         VARCHAR(200),
    税号           VARCHAR(50),
    地址           VARCHAR(300),
    账号           VARCHAR(200),
    备注           VARCHAR(500),
    开票人         VARCHAR(50),
    金额           @MONEY@,
    税额           @MONEY@,
    预开           SMALLINT DEFAULT 0,
    收款日期       @DATE@,
    收款人         VARCHAR(50),
    收款方式       VARCHAR(50),
    管理处         VARCHAR(20),
    DJ_ID          BIGINT,
    ZH_ID          VARCHAR(30),
    合同编号       VARCHAR(50),
    无需打印票据   SMALLINT,
    PDFURL         VARCHAR(500),
    SPURL          VARCHAR(500),
    作废日期       @DATETIME@,
    作废原因       VARCHAR(100),
    作废人         VARCHAR(50),
    核销日期       @DATE@,
    核销人         VARCHAR(50),
    收款凭证编号   VARCHAR(50),
    内换日期       @DATE@,
    内换票据编号   VARCHAR(50),
    内换凭证编号   VARCHAR(50),
    被换票入库单编号 VARCHAR(50),
    被换票票据编号 VARCHAR(50),
    对应调换票据入库单 VARCHAR(50),
    对应调换票据编号 VARCHAR(50),
    退票日期       @DATE@,
    退票凭证编号   VARCHAR(50),
    退款日期       @DATE@,
    退款原因       VARCHAR(200),
    学号           VARCHAR(50)
);
-- A number is issued once: two workstations creating the same custom number
-- meet this index.
CREATE UNIQUE INDEX ux_票据_编号 ON 票据 (入库单编号, 票据编号);

-- The printed lines of an issued bill.
CREATE TABLE 票据开票数据 (
    ID           @ID@,
    票据编号     VARCHAR(50),
    入库单编号   VARCHAR(50),
    票据ID       BIGINT,
    项目         VARCHAR(100),
    摘要         VARCHAR(500),
    单位         VARCHAR(20),
    数量         INTEGER,
    单价         @MONEY@,
    金额         @MONEY@,
    税率         NUMERIC(9,4),
    税额         @MONEY@,
    不含税单价   NUMERIC(19,6),
    不含税金额   @MONEY@,
    科目代号     VARCHAR(50),
    收费项目代号 VARCHAR(20),
    应税科目     VARCHAR(50),
    非日常       SMALLINT DEFAULT 0
);
CREATE INDEX ix_票据开票数据_票据 ON 票据开票数据 (票据ID);

-- Closed periods: a department takes no collection dated on or before 封帐日期.
CREATE TABLE 封帐 (
    ID           @ID@,
    职能部门代号 VARCHAR(20) NOT NULL,
    封帐日期     @DATE@ NOT NULL
);
CREATE INDEX ix_封帐_部门 ON 封帐 (职能部门代号, 封帐日期);

-- Tax settings of the charge items per office (税率 in percent).
CREATE TABLE 税控盘收费项目设置 (
    ID       @ID@,
    管理处   VARCHAR(20) NOT NULL,
    DH       VARCHAR(20) NOT NULL,
    应税科目 VARCHAR(50),
    SKDH     VARCHAR(50),
    SKXM     VARCHAR(100),
    税率     NUMERIC(9,4)
);
CREATE INDEX ix_税控盘收费项目设置 ON 税控盘收费项目设置 (管理处, DH);

-- Account subjects (taxable accounts of the invoicing items).
CREATE TABLE 财务科目 (
    科目代号 VARCHAR(50) PRIMARY KEY,
    科目名称 VARCHAR(100),
    上级科目代号 VARCHAR(50),
    末级     SMALLINT DEFAULT 1
);
