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
