-- Lookups of the collection reports.

-- Collections between two dates, with what the detail report sums, so that
-- the ledger rows themselves need not be read.
CREATE INDEX ix_WYZJ_reports_SKRQ ON WYZJ (ZJ_SKRQ, DJ_ID, ZJ_LX, 收款方式, ZJ_CNY, ZJ_JE);

-- A registration's space: the reports read a registration's space row and
-- the registrations of a space by office, garage and space number.
CREATE INDEX ix_车位申请登记表_reports_车位 ON 车位申请登记表 (管理处, 车库编号, 车位编号);

-- A payer's receivables of a period with what the receivables report reads
-- of them, so that a report of part of an office reads only its payers'
-- rows and not the whole ledger.
CREATE INDEX ix_WYZJ_reports_登记 ON WYZJ (DJ_ID, ZJ_CNY, ZJ_LX, ZJ_JE, ZJ_SKRQ);
CREATE INDEX ix_WYZJ_reports_产权 ON WYZJ (CW_ID, ZJ_CNY, ZJ_LX, ZJ_JE, ZJ_SKRQ);
