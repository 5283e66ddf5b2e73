CREATE TABLE books (id, name); CREATE TABLE accounts (id, book_id, code, name, category, subcategory); CREATE TABLE journal_entries (id, book_id, entry_date, description); CREATE TABLE journal_details (id, entry_id, account_id, type, amount);
INSERT INTO books VALUES (1, 'x');
INSERT INTO accounts VALUES (1, 1, 1.5, x'00', NULL, 3);
INSERT INTO journal_details VALUES (1, 1, 1, 'debit', 1e19);
CREATE TRIGGER t AFTER INSERT ON books BEGIN SELECT RAISE(ABORT, 'x'); END;
CREATE VIEW v AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n;
