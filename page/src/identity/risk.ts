export type RiskTone = "good" | "warn" | "danger";

export interface DuplicateRisk {
  tone: RiskTone;
  title: string;
  copy: string;
}

// How suspicious a serial is, judged by how many distinct installations have looked it up.
export function duplicateRisk(uniqueClients: number | null | undefined): DuplicateRisk {
  if (uniqueClients == null || uniqueClients <= 1) {
    return { tone: "good", title: "暂未发现重复", copy: "目前仅有 1 个独立客户端查询过该序列号。" };
  }
  if (uniqueClients === 2) {
    return {
      tone: "warn",
      title: "曾被其他客户端查询",
      copy: "可能是二手转卖，也可能是序列号复用，建议继续核对标签。",
    };
  }
  return {
    tone: "danger",
    title: "序列号重复风险较高",
    copy: `已有 ${uniqueClients} 个独立客户端查询过，不应单独作为正品依据。`,
  };
}
