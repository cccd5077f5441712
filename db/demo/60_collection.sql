-- Payment methods of the demo suite (ledger and bills store the text).
INSERT INTO 收款方式列表 (收款方式) VALUES ('现金');
INSERT INTO 收款方式列表 (收款方式) VALUES ('银行转账');
INSERT INTO 收款方式列表 (收款方式) VALUES ('刷卡');
INSERT INTO 收款方式列表 (收款方式) VALUES ('微信支付');
INSERT INTO 收款方式列表 (收款方式) VALUES ('支付宝');
