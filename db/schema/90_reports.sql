-- Lookups of the collection reports.

-- Collections between two dates.
CREATE INDEX ix_WYZJ_reports_SKRQ ON WYZJ (ZJ_SKRQ);
