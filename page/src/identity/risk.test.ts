import { describe, expect, test } from "vitest";
import { duplicateRisk, type RiskTone } from "./risk";

describe("duplicateRisk", () => {
  const cases: { clients: number | null | undefined; tone: RiskTone; title: string; copy: string }[] = [
    { clients: undefined, tone: "good", title: "暂未发现重复", copy: "目前仅有 1 个独立客户端查询过该序列号。" },
    { clients: null, tone: "good", title: "暂未发现重复", copy: "目前仅有 1 个独立客户端查询过该序列号。" },
    { clients: 0, tone: "good", title: "暂未发现重复", copy: "目前仅有 1 个独立客户端查询过该序列号。" },
    { clients: 1, tone: "good", title: "暂未发现重复", copy: "目前仅有 1 个独立客户端查询过该序列号。" },
    {
      clients: 2,
      tone: "warn",
      title: "曾被其他客户端查询",
      copy: "可能是二手转卖，也可能是序列号复用，建议继续核对标签。",
    },
    {
      clients: 3,
      tone: "danger",
      title: "序列号重复风险较高",
      copy: "已有 3 个独立客户端查询过，不应单独作为正品依据。",
    },
    {
      clients: 41,
      tone: "danger",
      title: "序列号重复风险较高",
      copy: "已有 41 个独立客户端查询过，不应单独作为正品依据。",
    },
  ];
  test.each(cases)("uniqueClients $clients → $tone", ({ clients, tone, title, copy }) => {
    expect(duplicateRisk(clients)).toEqual({ tone, title, copy });
  });
});
