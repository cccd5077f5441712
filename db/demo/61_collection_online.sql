-- Collection online demo: the service addresses (a loopback address each;
-- change the rows' 值 to the real services, see README) and the barrier
-- interface of garage 1 of 滨江花园. Keys 250000-299999.
INSERT INTO 系统设置表 (ID, 名称, 值) VALUES (250001, '扫码支付接口URL', 'http://127.0.0.1:18081/scanpay');
INSERT INTO 系统设置表 (ID, 名称, 值) VALUES (250002, '电子发票接口URL', 'http://127.0.0.1:18082/einvoice');

INSERT INTO 停车场系统名称 (ID, 名称, 说明, 接口) VALUES (250001, '捷通道闸', '18263', '捷通中继');
INSERT INTO 停车场系统名称 (ID, 名称, 说明, 接口) VALUES (250002, '科达道闸(MySQL)', '6263', '科达中继');
INSERT INTO 停车场系统名称 (ID, 名称, 说明, 接口) VALUES (250003, '无中继系统', NULL, NULL);

INSERT INTO 车库接口设置 (ID, 车库ID, 系统, 服务器, 数据库, 用户名, 口令) VALUES (250001, 1, '捷通道闸', '192.168.10.20', 'ParkDB', 'park', 'demo-relay-pw');
INSERT INTO 车库接口设置 (ID, 车库ID, 系统, 服务器, 数据库, 用户名, 口令) VALUES (250002, 5, '科达道闸(MySQL)', '192.168.30.5', 'kd_park', 'kd', 'demo-relay-pw');
