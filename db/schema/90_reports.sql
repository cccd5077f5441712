-- Lookups of the collection reports.

-- Collections between two dates, with what the detail report sums, so that
-- the ledger rows themselves need not be read.
CREATE INDEX ix_WYZJ_reports_SKRQ ON WYZJ (ZJ_SKRQ, DJ_ID, ZJ_LX, 收款方式, ZJ_CNY, ZJ_JE);
